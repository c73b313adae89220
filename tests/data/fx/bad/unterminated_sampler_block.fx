// error: unterminated_sampler_block.fx(4): error: syntax error: unterminated sampler state block
texture t;
sampler2D s { Texture = <t>; AddressU = Clamp;
