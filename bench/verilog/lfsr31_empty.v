// W1's testbench with nothing under test: the module of lfsr31's ports that
// only holds its output low, so that a run measures the testbench alone.
module lfsr31 (
    input wire clk,
    output wire q
);
    assign q = 1'b0;
endmodule
