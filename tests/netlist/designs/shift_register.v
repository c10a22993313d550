// equivalence: top=shift_register clocks=clk steps=300 seed=404
// An 8-bit shift register with a parallel load, starting from 10100101,
// and its serial output.
module shift_register(input clk, input load, input serial_in, input [7:0] parallel_in,
                      output reg [7:0] bits, output serial_out);
    initial bits = 8'b10100101;
    always @(posedge clk)
        if (load) bits <= parallel_in;
        else bits <= {bits[6:0], serial_in};
    assign serial_out = bits[7];
endmodule
