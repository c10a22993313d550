// equivalence: top=cells flow=cells clocks=clk,clkn:slow async=s:0.2,r:0.15 setreset=s,r settle=4 steps=500 seed=808
// Every cell that sdlm import maps, each beside the behaviour that the
// cell's definition gives it.  Built with GATES defined, the module
// instantiates the cells themselves (netlist read without synthesis);
// without it, the same functions written as plain Verilog for the RTL
// simulator.  clk clocks the rising-edge cells and clkn the falling-edge
// ones; s and r are the set and reset, active high (each cell of negative
// polarity gets them through an inverter).
module cells(input clk, input clkn, input a, input b, input c, input d, input sel, input s, input r,
             output [15:0] y, output [23:0] q);
`ifdef GATES
    wire rn, sn, cn;
    \$_NOT_ n0 (.A(r), .Y(rn));
    \$_NOT_ n1 (.A(s), .Y(sn));
    \$_NOT_ n2 (.A(c), .Y(cn));
    \$_BUF_    g0  (.A(a), .Y(y[0]));
    \$_NOT_    g1  (.A(a), .Y(y[1]));
    \$_AND_    g2  (.A(a), .B(b), .Y(y[2]));
    \$_NAND_   g3  (.A(a), .B(b), .Y(y[3]));
    \$_OR_     g4  (.A(a), .B(b), .Y(y[4]));
    \$_NOR_    g5  (.A(a), .B(b), .Y(y[5]));
    \$_XOR_    g6  (.A(a), .B(b), .Y(y[6]));
    \$_XNOR_   g7  (.A(a), .B(b), .Y(y[7]));
    \$_ANDNOT_ g8  (.A(a), .B(b), .Y(y[8]));
    \$_ORNOT_  g9  (.A(a), .B(b), .Y(y[9]));
    \$_MUX_    g10 (.A(a), .B(b), .S(sel), .Y(y[10]));
    \$_NMUX_   g11 (.A(a), .B(b), .S(sel), .Y(y[11]));
    \$_AOI3_   g12 (.A(a), .B(b), .C(c), .Y(y[12]));
    \$_OAI3_   g13 (.A(a), .B(b), .C(c), .Y(y[13]));
    \$_AOI4_   g14 (.A(a), .B(b), .C(c), .D(d), .Y(y[14]));
    \$_OAI4_   g15 (.A(a), .B(b), .C(c), .D(d), .Y(y[15]));

    \$_DFF_P_    f0  (.C(clk),  .D(a), .Q(q[0]));
    \$_DFF_N_    f1  (.C(clkn), .D(a), .Q(q[1]));
    \$_DFF_PP0_  f2  (.C(clk),  .R(r),  .D(a), .Q(q[2]));
    \$_DFF_PN0_  f3  (.C(clk),  .R(rn), .D(a), .Q(q[3]));
    \$_DFF_PP1_  f4  (.C(clk),  .R(s),  .D(a), .Q(q[4]));
    \$_DFF_PN1_  f5  (.C(clk),  .R(sn), .D(a), .Q(q[5]));
    \$_DFF_NP0_  f6  (.C(clkn), .R(r),  .D(a), .Q(q[6]));
    \$_DFF_NN1_  f7  (.C(clkn), .R(sn), .D(a), .Q(q[7]));
    \$_DFFSR_PPP_ f8  (.C(clk),  .S(s),  .R(r),  .D(a), .Q(q[8]));
    \$_DFFSR_PPN_ f9  (.C(clk),  .S(s),  .R(rn), .D(a), .Q(q[9]));
    \$_DFFSR_PNP_ f10 (.C(clk),  .S(sn), .R(r),  .D(a), .Q(q[10]));
    \$_DFFSR_PNN_ f11 (.C(clk),  .S(sn), .R(rn), .D(a), .Q(q[11]));
    \$_DFFSR_NPP_ f12 (.C(clkn), .S(s),  .R(r),  .D(a), .Q(q[12]));
    \$_DFFSR_NNN_ f13 (.C(clkn), .S(sn), .R(rn), .D(a), .Q(q[13]));
    \$_DLATCH_P_ l0  (.E(c),  .D(a), .Q(q[14]));
    \$_DLATCH_N_ l1  (.E(cn), .D(a), .Q(q[15]));
    // Initial values: 1 through the preset at step 0, 0 through initialize().
    (* init = 1'b1 *) wire i0; \$_DFF_P_   f16 (.C(clk),  .D(a), .Q(i0));
    (* init = 1'b1 *) wire i1; \$_DFF_N_   f17 (.C(clkn), .D(a), .Q(i1));
    (* init = 1'b1 *) wire i2; \$_DFF_PP0_ f18 (.C(clk),  .R(r), .D(a), .Q(i2));
    (* init = 1'b1 *) wire i3; \$_DFFSR_PPP_ f19 (.C(clk), .S(s), .R(r), .D(a), .Q(i3));
    (* init = 1'b0 *) wire i4; \$_DFF_PP1_ f20 (.C(clk),  .R(s), .D(a), .Q(i4));
    (* init = 1'b0 *) wire i5; \$_DFF_P_   f21 (.C(clk),  .D(b), .Q(i5));
    assign q[21:16] = {i5, i4, i3, i2, i1, i0};
    // An output bit tied to an input and one tied to a constant.
    assign q[22] = b;
    assign q[23] = 1'b1;
`else
    assign y[0] = a;
    assign y[1] = ~a;
    assign y[2] = a & b;
    assign y[3] = ~(a & b);
    assign y[4] = a | b;
    assign y[5] = ~(a | b);
    assign y[6] = a ^ b;
    assign y[7] = ~(a ^ b);
    assign y[8] = a & ~b;
    assign y[9] = a | ~b;
    assign y[10] = sel ? b : a;
    assign y[11] = ~(sel ? b : a);
    assign y[12] = ~((a & b) | c);
    assign y[13] = ~((a | b) & c);
    assign y[14] = ~((a & b) | (c & d));
    assign y[15] = ~((a | b) & (c | d));

    reg [23:0] state;
    initial state[21:16] = 6'b001111;
    always @(posedge clk) state[0] <= a;
    always @(negedge clkn) state[1] <= a;
    always @(posedge clk or posedge r) if (r) state[2] <= 0; else state[2] <= a;
    always @(posedge clk or posedge r) if (r) state[3] <= 0; else state[3] <= a;
    always @(posedge clk or posedge s) if (s) state[4] <= 1; else state[4] <= a;
    always @(posedge clk or posedge s) if (s) state[5] <= 1; else state[5] <= a;
    always @(negedge clkn or posedge r) if (r) state[6] <= 0; else state[6] <= a;
    always @(negedge clkn or posedge s) if (s) state[7] <= 1; else state[7] <= a;
    genvar i;
    generate for (i = 8; i < 12; i = i + 1) begin : rising_set_reset
        always @(posedge clk or posedge s or posedge r)
            if (r) state[i] <= 0; else if (s) state[i] <= 1; else state[i] <= a;
    end endgenerate
    generate for (i = 12; i < 14; i = i + 1) begin : falling_set_reset
        always @(negedge clkn or posedge s or posedge r)
            if (r) state[i] <= 0; else if (s) state[i] <= 1; else state[i] <= a;
    end endgenerate
    always @* if (c) state[14] = a;
    always @* if (c) state[15] = a;
    always @(posedge clk) state[16] <= a;
    always @(negedge clkn) state[17] <= a;
    always @(posedge clk or posedge r) if (r) state[18] <= 0; else state[18] <= a;
    always @(posedge clk or posedge s or posedge r)
        if (r) state[19] <= 0; else if (s) state[19] <= 1; else state[19] <= a;
    always @(posedge clk or posedge s) if (s) state[20] <= 1; else state[20] <= a;
    always @(posedge clk) state[21] <= b;
    assign q[21:0] = state[21:0];
    assign q[22] = b;
    assign q[23] = 1'b1;
`endif
endmodule
