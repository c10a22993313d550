// W2's testbench with nothing under test: the module of and_gates's ports
// that only holds its outputs low, so that a run measures the testbench alone.
module and_gates #(
    parameter GATES = 1000
) (
    input wire [GATES-1:0] a,
    input wire [GATES-1:0] b,
    output wire [GATES-1:0] y
);
    assign y = {GATES{1'b0}};
endmodule
