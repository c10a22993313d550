// equivalence: top=counter clocks=clk async=rst_n:0.9 first=rst_n:0 steps=400 seed=101
// A 6-bit up counter with an asynchronous active-low reset and an enable,
// and a flag when it wraps.
module counter(input clk, input rst_n, input en, output reg [5:0] count, output wrap);
    always @(posedge clk or negedge rst_n)
        if (!rst_n) count <= 6'd0;
        else if (en) count <= count + 6'd1;
    assign wrap = en & (&count);
endmodule
