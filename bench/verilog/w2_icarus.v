// W2 under Icarus Verilog: every input from its own xorshift generator
// (input a of gate g seeded 2g + 1, input b 2g + 2; high while the top bit
// is clear, i.e. p = 0.5), every output probed after every step.
//   vvp w2.vvp +steps=N
module w2_icarus;
    parameter GATES = 1000;
    reg [GATES-1:0] a, b;
    wire [GATES-1:0] y;
    and_gates #(.GATES(GATES)) gates (.a(a), .b(b), .y(y));

    reg [63:0] state [0:2*GATES-1];
    reg [63:0] x, steps, step, ones, hash;
    integer g;
    initial begin
        if (!$value$plusargs("steps=%d", steps)) steps = 10000;
        for (g = 0; g < 2 * GATES; g = g + 1) state[g] = g + 1;
        ones = 0;
        hash = 64'hcbf29ce484222325;
        for (step = 0; step < steps; step = step + 1) begin
            for (g = 0; g < GATES; g = g + 1) begin
                x = state[2 * g];
                x = x ^ (x << 13);
                x = x ^ (x >> 7);
                x = x ^ (x << 17);
                state[2 * g] = x;
                a[g] = ~x[63];
                x = state[2 * g + 1];
                x = x ^ (x << 13);
                x = x ^ (x >> 7);
                x = x ^ (x << 17);
                state[2 * g + 1] = x;
                b[g] = ~x[63];
            end
            #1;
            for (g = 0; g < GATES; g = g + 1) begin
                ones = ones + y[g];
                hash = (hash ^ {63'd0, y[g]}) * 64'h100000001b3;
            end
        end
        $display("steps %0d", steps);
        $display("instances %0d", GATES);
        $display("ones %0d", ones);
        $display("checksum %016h", hash);
        $finish;
    end
endmodule
