// error: parameter_in_expression.fx(3): error: state 'AlphaRef' takes parameter 'g_ref' only on its own
int g_ref = 2;
technique T { pass P { AlphaRef = g_ref * 2; } }
