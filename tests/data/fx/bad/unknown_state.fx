// error: unknown_state.fx(2): error: unknown state 'FrobMode'
technique T { pass P { FrobMode = 1; } }
