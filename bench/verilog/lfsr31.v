// W1 in Verilog: a 31-stage Fibonacci LFSR, taps 0x48000000 (maximal
// length), initial content 1.  On each rising clock edge q takes the top
// stage and the register shifts left, the parity of its tapped stages in.
module lfsr31 (
    input wire clk,
    output reg q
);
    reg [30:0] cells;
    initial begin
        cells = 31'd1;
        q = 1'b0;
    end
    always @(posedge clk) begin
        q <= cells[30];
        cells <= {cells[29:0], ^(cells & 31'h48000000)};
    end
endmodule
