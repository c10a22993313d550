// equivalence: top=moore clocks=clk async=rst:0.08 first=rst:1 steps=400 seed=303
// A Moore machine that recognises 1101 on its input (overlapping), with an
// asynchronous active-high reset; the output depends on the state alone.
module moore(input clk, input rst, input x, output found, output [2:0] state_out);
    localparam IDLE = 3'd0, S1 = 3'd1, S11 = 3'd2, S110 = 3'd3, S1101 = 3'd4;
    reg [2:0] state;
    always @(posedge clk or posedge rst)
        if (rst) state <= IDLE;
        else case (state)
            IDLE:  state <= x ? S1 : IDLE;
            S1:    state <= x ? S11 : IDLE;
            S11:   state <= x ? S11 : S110;
            S110:  state <= x ? S1101 : IDLE;
            S1101: state <= x ? S11 : IDLE;
            default: state <= IDLE;
        endcase
    assign found = state == S1101;
    assign state_out = state;
endmodule
