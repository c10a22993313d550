// equivalence: top=register_file clocks=clk chance=we:0.4 steps=400 seed=909
// A register file of eight 4-bit words, word i starting at 5i (mod 16):
// written at the rising clock edge while we is high, read at once through
// two ports (a memory that synthesis turns into flip-flops, some starting
// at 1, and multiplexers).
module register_file(input clk, input we, input [2:0] write_address, input [3:0] write_data,
                     input [2:0] read_address_a, input [2:0] read_address_b,
                     output [3:0] read_a, output [3:0] read_b);
    reg [3:0] words [0:7];
    integer i;
    initial for (i = 0; i < 8; i = i + 1) words[i] = i * 5;
    always @(posedge clk)
        if (we) words[write_address] <= write_data;
    assign read_a = words[read_address_a];
    assign read_b = words[read_address_b];
endmodule
