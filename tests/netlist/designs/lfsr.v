// equivalence: top=lfsr16 clocks=clk steps=400 seed=202
// A 16-bit Fibonacci LFSR (taps 16, 14, 13, 11) that starts from 1, with
// a synchronous reset back to its seed and a hold input.
module lfsr16(input clk, input srst, input hold, output reg [15:0] state, output bit_out);
    initial state = 16'h0001;
    wire feedback = state[15] ^ state[13] ^ state[12] ^ state[10];
    always @(posedge clk)
        if (srst) state <= 16'h0001;
        else if (!hold) state <= {state[14:0], feedback};
    assign bit_out = state[15];
endmodule
