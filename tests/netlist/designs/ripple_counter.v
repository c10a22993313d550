// equivalence: top=ripple_counter clocks=clk async=rst_n:0.95 first=rst_n:0 steps=400 seed=505
// A 5-bit ripple counter: each stage toggles on the falling edge of the
// stage before it, so every stage but the first has a derived clock; an
// asynchronous active-low reset clears all stages.
module ripple_counter(input clk, input rst_n, output [4:0] count);
    reg [4:0] q;
    always @(posedge clk or negedge rst_n)
        if (!rst_n) q[0] <= 1'b0; else q[0] <= ~q[0];
    genvar i;
    generate for (i = 1; i < 5; i = i + 1) begin : stage
        always @(negedge q[i - 1] or negedge rst_n)
            if (!rst_n) q[i] <= 1'b0; else q[i] <= ~q[i];
    end endgenerate
    assign count = q;
endmodule
