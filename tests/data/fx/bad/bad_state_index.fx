// error: bad_state_index.fx(2): error: bad index for state 'ColorOp'
technique T { pass P { ColorOp[2 * 200] = Disable; } }
