// A 3-bit counter and its Gray code, for sdlm synth: count goes up by one
// at every rising edge of clk while hold is low; gray changes one bit at a
// time.  The registers start at 0 (their initial value).
module gray_counter(input clk, input hold, output reg [2:0] count, output [2:0] gray);
    initial count = 3'd0;
    always @(posedge clk)
        if (!hold) count <= count + 3'd1;
    assign gray = count ^ (count >> 1);
endmodule
