// W1 under Icarus Verilog: the clock of period 2, the output probed after
// every step into the count of ones and the FNV-1a 64 checksum.
//   vvp w1.vvp +edges=N
module w1_icarus;
    reg clk = 1'b0;
    wire q;
    lfsr31 register (.clk(clk), .q(q));

    reg [63:0] edges, steps, step, ones, hash;
    initial begin
        if (!$value$plusargs("edges=%d", edges)) edges = 10000000;
        steps = 2 * edges;
        ones = 0;
        hash = 64'hcbf29ce484222325;
        for (step = 0; step < steps; step = step + 1) begin
            clk = step[0];
            #1;
            ones = ones + q;
            hash = (hash ^ {63'd0, q}) * 64'h100000001b3;
        end
        $display("steps %0d", steps);
        $display("instances 1");
        $display("ones %0d", ones);
        $display("checksum %016h", hash);
        $finish;
    end
endmodule
