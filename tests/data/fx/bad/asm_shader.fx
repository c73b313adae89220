// error: asm_shader.fx(2): error: asm shader blocks are not supported (state 'PixelShader')
technique T { pass P { PixelShader = asm { ps_2_0 mov oC0, c0 }; } }
