// A header choosing its code path by GLSL extension macros: compiled as HLSL, none is defined (the
// Windows compiler predefines none of them), so the HLSL path is taken.
// texture: 00FF00
// pixel: T 20 20 00FF00
#if defined(GL_ARB_gpu_shader5) || defined(GL_NV_gpu_shader5)
#define FETCH(s, uv) textureGather(s, uv)
#else
#define FETCH(s, uv) tex2D(s, uv)
#endif
#if defined(GL_core_profile) || defined(GL_SPIRV) || defined(GL_FRAGMENT_SHADER) || defined(GL_GOOGLE_include_directive) || defined(GL_ARB_texture_gather)
#error a GLSL macro is defined
#endif
texture g_tx;
sampler2D s = sampler_state { Texture = <g_tx>; };
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return FETCH(s, uv); }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
