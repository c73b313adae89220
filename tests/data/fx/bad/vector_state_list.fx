// error: vector_state_list.fx(2): error: syntax error: a list of constant numbers expected for state 'LightDiffuse'
technique T { pass P { LightDiffuse[0] = { 1, 0, x, 1 }; } }
