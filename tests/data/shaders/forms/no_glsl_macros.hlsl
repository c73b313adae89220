// A shader choosing its path by GLSL extension macros: compiled as HLSL none is defined, as the
// Windows compiler defines none of them.
// compile: PS ps_2_0
// pixel: 20 20 00FF00
#if defined(GL_ARB_gpu_shader5) || defined(GL_NV_gpu_shader5)
#define GREEN textureGather(s, uv)
#else
#define GREEN float4(0, 1, 0, 1)
#endif
#if defined(GL_core_profile) || defined(GL_SPIRV) || defined(GL_FRAGMENT_SHADER) || defined(GL_ARB_texture_gather) || defined(GL_GOOGLE_include_directive)
#error a GLSL macro is defined
#endif
float4 PS() : COLOR0 { return GREEN; }
