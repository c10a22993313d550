// equivalence: top=edges_and_latches clocks=clk first=e:0 settle=2 steps=400 seed=707
// Flip-flops on both edges of one clock and two latches: a rising-edge
// register, a falling-edge register that starts at 1, a latch open while
// the clock is high and one open while its own enable is low; a flag that
// the first falling edge sets.
module edges_and_latches(input clk, input d, input e, input [1:0] w,
                         output reg rise, output reg fall, output reg high_latch,
                         output reg low_latch, output mixed, output reg started);
    initial rise = 1'b0;
    initial fall = 1'b1;
    initial started = 1'b0;
    always @(negedge clk) started <= 1'b1;  // 1 from the first falling edge (step 2)
    always @(posedge clk) rise <= d ^ w[0];
    always @(negedge clk) fall <= d & w[1];
    always @* if (clk) high_latch = rise;
    always @* if (!e) low_latch = w[0] | w[1];
    assign mixed = rise ^ fall ^ low_latch;
endmodule
