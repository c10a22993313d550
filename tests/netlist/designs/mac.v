// equivalence: top=mac clocks=clk async=rst_n:0.97 chance=clear:0.03 first=rst_n:0 steps=300 seed=606
// A multiply-accumulate unit: registered 20-bit operands, their product
// added to a 48-bit accumulator each cycle, cleared by a synchronous clear
// or an asynchronous active-low reset.
module mac(input clk, input rst_n, input clear, input [19:0] a, input [19:0] b,
           output reg [47:0] acc);
    reg [19:0] a_r, b_r;
    always @(posedge clk or negedge rst_n)
        if (!rst_n) begin
            a_r <= 20'd0; b_r <= 20'd0; acc <= 48'd0;
        end else begin
            a_r <= a;
            b_r <= b;
            acc <= clear ? 48'd0 : acc + a_r * b_r;
        end
endmodule
