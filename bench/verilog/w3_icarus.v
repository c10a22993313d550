// W3 under Icarus Verilog, on the multiply-accumulate design (its RTL or its
// gate-level netlist, both module mac): rst_n low at steps 0 and 1 (released
// at a step without a clock edge, as an asynchronous reset must be); a[i] from
// the xorshift generator seeded i + 1, b[i] from seed 21 + i (high while the
// top bit is clear, p = 0.5), clear from seed 41 (high while the top four
// bits are clear, p = 1/16); clk 0, 1, 0, 1, ...  At each step the clock
// changes first, then the inputs, then every bit of acc is probed.
//   vvp w3.vvp +steps=N
module w3_icarus;
    reg clk = 0, rst_n = 1, clear = 0;
    reg [19:0] a = 0, b = 0;
    wire [47:0] acc;
    mac dut (.clk(clk), .rst_n(rst_n), .clear(clear), .a(a), .b(b), .acc(acc));

    reg [63:0] state [0:40];
    reg [63:0] x, steps, step, ones, hash;
    integer i;
    task advance(input integer which);
        begin
            x = state[which];
            x = x ^ (x << 13);
            x = x ^ (x >> 7);
            x = x ^ (x << 17);
            state[which] = x;
        end
    endtask
    initial begin
        if (!$value$plusargs("steps=%d", steps)) steps = 20000;
        for (i = 0; i < 41; i = i + 1) state[i] = i + 1;
        ones = 0;
        hash = 64'hcbf29ce484222325;
        for (step = 0; step < steps; step = step + 1) begin
            clk = step[0];
            #1;
            rst_n = step > 1;
            for (i = 0; i < 20; i = i + 1) begin advance(i); a[i] = ~x[63]; end
            for (i = 0; i < 20; i = i + 1) begin advance(20 + i); b[i] = ~x[63]; end
            advance(40);
            clear = x[63:60] == 4'd0;
            #1;
            for (i = 0; i < 48; i = i + 1) begin
                ones = ones + acc[i];
                hash = (hash ^ {63'd0, acc[i]}) * 64'h100000001b3;
            end
            #1;
        end
        $display("steps %0d", steps);
        $display("ones %0d", ones);
        $display("checksum %016h", hash);
        $finish;
    end
endmodule
