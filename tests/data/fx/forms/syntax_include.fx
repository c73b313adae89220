// #include of a file beside the effect, with the macros it defines.
// pixel: T 20 20 00FFFF
#include "include/forms_common.fxh"
float4 PS() : COLOR0 { return CYAN; }
technique T { pass P { VertexShader = compile vs_2_0 PassThrough(); PixelShader = compile ps_2_0 PS(); } }
