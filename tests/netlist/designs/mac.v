// equivalence: top=mac clocks=clk async=rst_n:0.97 first=rst_n:0 steps=300 seed=606
// A multiply-accumulate unit: registered 10-bit operands, their product
// added to a 24-bit accumulator each cycle, cleared by a synchronous clear
// or an asynchronous active-low reset.
module mac(input clk, input rst_n, input clear, input [9:0] a, input [9:0] b,
           output reg [23:0] acc);
    reg [9:0] a_r, b_r;
    always @(posedge clk or negedge rst_n)
        if (!rst_n) begin
            a_r <= 10'd0; b_r <= 10'd0; acc <= 24'd0;
        end else begin
            a_r <= a;
            b_r <= b;
            acc <= clear ? 24'd0 : acc + a_r * b_r;
        end
endmodule
