// W2 in Verilog: independent two-input AND gates, one instance each.
module and_gate (
    input wire a,
    input wire b,
    output wire y
);
    assign y = a & b;
endmodule

module and_gates #(
    parameter GATES = 1000
) (
    input wire [GATES-1:0] a,
    input wire [GATES-1:0] b,
    output wire [GATES-1:0] y
);
    genvar g;
    generate
        for (g = 0; g < GATES; g = g + 1) begin : gate
            and_gate unit (.a(a[g]), .b(b[g]), .y(y[g]));
        end
    endgenerate
endmodule
