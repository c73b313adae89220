// hdr.cpp: HDR frames per second at 800x600, headless (SDL offscreen, llvmpipe without a GPU).
// Ours: a uniform scene cleared into the half-float scene texture, then the whole HDR frame step
// (grey-scale and five luminance down-samples, bright pass, down-sample, two blurs, the final
// composition and the quad to the back buffer) with the sample game's .psh files compiled by
// our HLSL path. Anchor: the same twelve full-screen passes written directly in OpenGL (own
// context, RGBA16F and RG16F framebuffers, equivalent GLSL, the same sizes and taps).
#include "gfx/g_hdr.h"
#include "gfx/gs_render.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_window.h"
#include "sys/s_filesearch.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int W = 800, H = 600;
// FormatCheck is a plain function with no context argument, so it reaches the interface through
// this variable. It must be set before a format check can run.
IDirect3D9 *s_d3d = nullptr;

// Ignores the adapter, device type and display format it is given and asks about adapter 0, HAL
// and X8R8G8B8, matching the device made in Setup. Usage, resource type and format pass through.
HRESULT FormatCheck(UINT, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE rtype, D3DFORMAT format)
{
	return s_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, usage, rtype, format);
}

// ---- the direct OpenGL passes ----

const char *kVs =
    "#version 330\n"
    "const vec2 p[4] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(-1, 1), vec2(1, 1));\n"
    "out vec2 t;\n"
    "void main() { t = p[gl_VertexID] * 0.5 + 0.5; gl_Position = vec4(p[gl_VertexID], 0, 1); }\n";

// Put in front of each fragment body by Program. The version line has to come first in a shader,
// so the bodies below carry none and share these names.
const char *kHead = "#version 330\nin vec2 t; out vec4 o; uniform sampler2D s0, s1, s2;\n";

// Writes the mean luminance of four taps to red and the largest to green, which is why the
// luminance targets need just two channels.
const char *kGrey = "uniform vec4 off[4];\n"
                    "void main() { float a = 0.0, m = 0.0; for (int i = 0; i < 4; i++) {\n"
                    "  float l = dot(texture(s0, t + off[i].xy).rgb, vec3(0.2125, 0.7154, 0.0721));\n"
                    "  a += l; m = max(m, l); } o = vec4(a * 0.25, m, 0, 1); }\n";
// Averages the means and takes the maximum of the maxima, so both figures survive each reduction.
const char *kLumDown = "uniform vec4 off[9];\n"
                       "void main() { float a = 0.0, m = 0.0; for (int i = 0; i < 9; i++) {\n"
                       "  vec4 s = texture(s0, t + off[i].xy); a += s.r; m = max(m, s.g); }\n"
                       "  o = vec4(a / 9.0, m, 0, 1); }\n";
// Keeps what exceeds thr and clamps the rest to zero. The uniform 0.25 scene lies below 0.8, so
// this pass gives black, and the later blur adds nothing to the picture.
const char *kBright = "uniform vec4 off[4]; uniform float thr;\n"
                      "void main() { vec3 a = vec3(0); for (int i = 0; i < 4; i++) a += texture(s0, t + "
                      "off[i].xy).rgb;\n"
                      "  o = vec4(max(a * 0.25 - thr, 0.0), 1); }\n";
const char *kDown = "uniform vec4 off[16];\n"
                    "void main() { vec3 a = vec3(0); for (int i = 0; i < 16; i++) a += texture(s0, t + "
                    "off[i].xy).rgb;\n"
                    "  o = vec4(a / 16.0, 1); }\n";
// One program serves both blur directions: dir picks the axis along which the offsets are applied.
const char *kBlur = "uniform float w[9]; uniform float off[9]; uniform vec2 dir;\n"
                    "void main() { vec3 c = vec3(0); for (int i = 0; i < 9; i++)\n"
                    "  c += w[i] * texture(s0, t + dir * off[i]).rgb; o = vec4(c, 1); }\n";
// The scene is scaled by e over the mean luminance, then compressed below 1. For c = l = 0.25 and
// e = 1.1, lp is 0.275 / 0.251 = 1.096 and the result 0.523, or 133 of 255. The 0.001 keeps the
// division finite for a black scene.
const char *kFinal = "uniform float e;\n"
                     "void main() { vec3 c = texture(s0, t).rgb; float l = texture(s1, vec2(0.5)).r;\n"
                     "  vec3 b = texture(s2, t).rgb; vec3 lp = c * e / (l + 0.001);\n"
                     "  o = vec4(lp / (1.0 + lp) + b, 1); }\n";
const char *kCopy = "void main() { o = texture(s0, t); }\n";

// Returns 0 on failure, which RawInit tests. Compile status is not read separately: a shader that
// did not compile makes the link fail.
GLuint Program(const char *body)
{
	const std::string fs = std::string(kHead) + body;
	const char *src = fs.c_str();
	GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
	glShaderSource(v, 1, &kVs, nullptr);
	glShaderSource(f, 1, &src, nullptr);
	glCompileShader(v);
	glCompileShader(f);
	GLuint p = glCreateProgram();
	glAttachShader(p, v);
	glAttachShader(p, f);
	glLinkProgram(p);
	// Attached shaders are only marked here; GL frees them together with the program.
	glDeleteShader(v);
	glDeleteShader(f);
	GLint ok = 0;
	glGetProgramiv(p, GL_LINK_STATUS, &ok);
	if (!ok) {
		char log[1024];
		glGetProgramInfoLog(p, sizeof log, nullptr, log);
		fprintf(stderr, "GLSL: %s\n", log);
		return 0;
	}
	// glUniform1i acts on the program in use, so it is selected first. A body without s1 or s2
	// gives location -1, which GL ignores.
	glUseProgram(p);
	glUniform1i(glGetUniformLocation(p, "s0"), 0);
	glUniform1i(glGetUniformLocation(p, "s1"), 1);
	glUniform1i(glGetUniformLocation(p, "s2"), 2);
	return p;
}

// A texture and the framebuffer that renders into it, so one pass can write it and the next sample
// it.
struct Target
{
	GLuint tex = 0, fbo = 0;
	int w = 0, h = 0;
	void Make(int width, int height, GLenum format, GLenum layout)
	{
		w = width, h = height;
		glGenTextures(1, &tex);
		glBindTexture(GL_TEXTURE_2D, tex);
		glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, layout, GL_HALF_FLOAT, nullptr);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
		glGenFramebuffers(1, &fbo);
		glBindFramebuffer(GL_FRAMEBUFFER, fbo);
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
	}
	// Sets the viewport as well, because target sizes range from 1 x 1 to 800 x 600 and a viewport
	// left by another pass would cover the wrong area.
	void Bind() const
	{
		glBindFramebuffer(GL_FRAMEBUFFER, fbo);
		glViewport(0, 0, w, h);
	}
};

// Sets up both renderers on one window. ok covers the HDR path and rawOk the GL passes, and each
// benchmark tests its own flag. An early return leaves both false.
struct Setup
{
	SDL_Window *win = nullptr;
	IDirect3D9 *d3d = nullptr;
	IDirect3DDevice9 *dev = nullptr;
	SDL_GLContext devCtx = nullptr, rawCtx = nullptr;
	D3DSURFACE_DESC bb = {};
	bool ok = false, rawOk = false;
	// Direct OpenGL objects.
	Target scene, lum[6], bright, down, hblur, vblur, comp, back;
	GLuint grey = 0, lumDown = 0, brightP = 0, downP = 0, blur = 0, final = 0, copy = 0, vao = 0;

	Setup()
	{
		// SDL reads this variable when video starts, so it must be set before SDL_Init. The last
		// argument replaces a value already in the environment.
		if (!getenv("DISPLAY"))
			setenv("SDL_VIDEODRIVER", "offscreen", 1);
		if (SDL_Init(SDL_INIT_VIDEO) != 0)
			return;
		win = SDL_CreateWindow("hdr", 0, 0, W, H, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
		d3d = Direct3DCreate9(D3D_SDK_VERSION);
		D3DPRESENT_PARAMETERS pp = {};
		pp.BackBufferWidth = W;
		pp.BackBufferHeight = H;
		pp.BackBufferFormat = D3DFMT_X8R8G8B8;
		pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
		pp.Windowed = TRUE;
		pp.EnableAutoDepthStencil = TRUE;
		pp.AutoDepthStencilFormat = D3DFMT_D24S8;
		pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
		if (!win || !d3d ||
		    d3d->CreateDevice(0, D3DDEVTYPE_HAL, WIN_HwndFromSdl(win), D3DCREATE_HARDWARE_VERTEXPROCESSING,
		                      &pp, &dev) != D3D_OK)
			return;
		// Noted now, while the device's context is current, because RawInit switches to another
		// one.
		devCtx = SDL_GL_GetCurrentContext();
		s_d3d = d3d;
		HDR_SetFormatCheck(FormatCheck);
		char16_t game[1024];
		// The search list takes Windows-style paths, so the folder is converted first. It must be
		// listed before CreateResources, which needs the shader files.
		if (!WIN_PathFromLinux((std::string(FIRE_SOURCE_DIR) + "/game").c_str(), game, 1024) ||
		    !g_fileSearch.AddPath(game))
			return;
		IDirect3DSurface9 *b = nullptr;
		dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &b);
		b->GetDesc(&bb);
		// GetBackBuffer added a reference; only the description is kept.
		b->Release();
		ok = HDRScene::CreateResources(dev, &bb) == S_OK;
		if (!ok)
			fprintf(stderr, "HDR resources not made\n");
		// Runs even when the HDR resources failed, so the GL benchmark can still give a figure.
		rawOk = RawInit();
	}

	bool RawInit()
	{
		rawCtx = SDL_GL_CreateContext(win);
		if (!rawCtx)
			return false;
		SDL_GL_MakeCurrent(win, rawCtx);
		scene.Make(W, H, GL_RGBA16F, GL_RGBA);
		// Sides 1, 3, 9, 27, 81 and 243: each level is a third of the next, and lum[0] ends as the
		// single mean of the scene.
		for (int i = 0, size = 1; i < 6; i++, size *= 3)
			lum[i].Make(size, size, GL_RG16F, GL_RG);
		bright.Make(W / 2, H / 2, GL_RGBA16F, GL_RGBA);
		down.Make(W / 8, H / 8, GL_RGBA16F, GL_RGBA);
		hblur.Make(W / 8, H / 8, GL_RGBA16F, GL_RGBA);
		vblur.Make(W / 8, H / 8, GL_RGBA16F, GL_RGBA);
		comp.Make(W, H, GL_RGBA8, GL_RGBA);
		back.Make(W, H, GL_RGBA8, GL_RGBA);
		grey = Program(kGrey), lumDown = Program(kLumDown), brightP = Program(kBright);
		downP = Program(kDown), blur = Program(kBlur), final = Program(kFinal), copy = Program(kCopy);
		glGenVertexArrays(1, &vao);
		glBindVertexArray(vao);
		return grey && lumDown && brightP && downP && blur && final && copy && glGetError() == GL_NO_ERROR;
	}

	// The four half-texel taps of a w x h texture.
	static void HalfTexel(GLuint p, const char *name, int w, int h)
	{
		// Needs p to be the program in use, so Pass comes first. For 800 x 600 the taps lie
		// 0.000625 and 0.000833 from the centre.
		const float x = 0.5f / w, y = 0.5f / h;
		const float v[16] = {-x, y, 0, 0, x, y, 0, 0, -x, -y, 0, 0, x, -y, 0, 0};
		glUniform4fv(glGetUniformLocation(p, name), 4, v);
	}

	// Selects target, program and the texture on unit 0; the caller then sets uniforms and draws.
	// Unit 0 is made active each time because the composition leaves unit 2 active.
	void Pass(const Target &to, GLuint program, GLuint source)
	{
		to.Bind();
		glUseProgram(program);
		glActiveTexture(GL_TEXTURE0);
		glBindTexture(GL_TEXTURE_2D, source);
	}

	// Twelve draws, each reading what earlier ones wrote: grey-scale, five reductions, bright
	// pass, down-sample, two blurs, composition and copy. The order cannot change without feeding
	// a pass the previous frame's data.
	void RawFrame()
	{
		scene.Bind();
		glClearColor(0.25f, 0.25f, 0.25f, 1);
		glClear(GL_COLOR_BUFFER_BIT);
		Pass(lum[5], grey, scene.tex);
		HalfTexel(grey, "off", W, H);
		glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
		for (int i = 4; i >= 0; i--) {
			Pass(lum[i], lumDown, lum[i + 1].tex);
			float v[36];
			// Taps sit one source texel apart around the centre. As the source is three times as
			// wide as the target, the nine cover exactly the block under one output pixel.
			const float s = (float)lum[i + 1].w;
			for (int a = -1, k = 0; a <= 1; a++)
				for (int b = -1; b <= 1; b++, k++)
					v[k * 4] = a / s, v[k * 4 + 1] = b / s, v[k * 4 + 2] = v[k * 4 + 3] = 0;
			glUniform4fv(glGetUniformLocation(lumDown, "off"), 9, v);
			glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
		}
		Pass(bright, brightP, scene.tex);
		HalfTexel(brightP, "off", W, H);
		glUniform1f(glGetUniformLocation(brightP, "thr"), 0.8f);
		glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
		Pass(down, downP, bright.tex);
		float v[64];
		// Both axes give -1.5, -0.5, 0.5 and 1.5 source texels: the 4 x 4 block that one pixel of
		// the quarter-size target covers.
		for (int i = -2, k = 0; i <= 1; i++)
			for (int j = 0; j < 4; j++, k++)
				v[k * 4] = (i + 0.5f) / bright.w, v[k * 4 + 1] = (j - 1.5f) / bright.h,
				      v[k * 4 + 2] = v[k * 4 + 3] = 0;
		glUniform4fv(glGetUniformLocation(downP, "off"), 16, v);
		glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
		float w[9], off[9];
		// The positions run from -1 to 1 in steps of 0.25, with tap 4 in the middle at 0.
		for (int i = 0; i < 9; i++)
			w[i] = 0.4f * PostProcess::GaussianWeight((i - 4) * 0.25f, 0, 0.8f);
		// The first round blurs down sideways into hblur, the second blurs hblur vertically into
		// vblur. Steps are one texel of the blurred axis: 1/100, then 1/75.
		for (int pass = 0; pass < 2; pass++) {
			const Target &from = pass ? hblur : down;
			Pass(pass ? vblur : hblur, blur, from.tex);
			for (int i = 0; i < 9; i++)
				off[i] = (i - 4) / (float)(pass ? from.h : from.w);
			glUniform1fv(glGetUniformLocation(blur, "w"), 9, w);
			glUniform1fv(glGetUniformLocation(blur, "off"), 9, off);
			glUniform2f(glGetUniformLocation(blur, "dir"), pass ? 0.0f : 1.0f, pass ? 1.0f : 0.0f);
			glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
		}
		Pass(comp, final, scene.tex);
		// Pass bound the scene to unit 0; the mean luminance and the blurred light go to units 1
		// and 2, where Program pointed s1 and s2.
		glActiveTexture(GL_TEXTURE1);
		glBindTexture(GL_TEXTURE_2D, lum[0].tex);
		glActiveTexture(GL_TEXTURE2);
		glBindTexture(GL_TEXTURE_2D, vblur.tex);
		glUniform1f(glGetUniformLocation(final, "e"), 1.1f);
		glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
		Pass(back, copy, comp.tex);
		glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
		glFinish();
	}
};

Setup &Get()
{
	static Setup s;
	return s;
}

// Times our HDR frame, then reads one pixel back after the loop, so the check costs the
// measurement nothing.
void BM_HdrFrame(benchmark::State &st)
{
	Setup &s = Get();
	if (!s.ok)
		return st.SkipWithError("no HDR device");
	SDL_GL_MakeCurrent(s.win, s.devCtx);
	auto frame = [&] {
		HDRScene::RenderScene(s.dev);
		// The clear has to fall between RenderScene and RenderSceneEnd to land in the scene
		// texture. 64 of 255 is 0.251, close to the 0.25 of RawFrame.
		s.dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(64, 64, 64), 1, 0);
		HDRScene::RenderSceneEnd(s.dev);
		HDR_RenderFrame(s.dev, 0.1, 0.1f, nullptr);
		glFinish();
	};
	frame();
	for (auto _ : st)
		frame();
	// The centre pixel, as a check that the frame is the expected one (133 per channel).
	IDirect3DSurface9 *bb = nullptr, *sys = nullptr;
	// The back buffer is copied into a system-memory surface, which the CPU can lock.
	s.dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
	s.dev->CreateOffscreenPlainSurface(W, H, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr);
	D3DLOCKED_RECT lr;
	if (SUCCEEDED(s.dev->GetRenderTargetData(bb, sys)) && SUCCEEDED(sys->LockRect(&lr, nullptr, 0))) {
		// Steps H / 2 rows by Pitch, then W / 2 pixels; the low byte of an X8R8G8B8 pixel is blue.
		// The picture is a uniform grey, so one channel is enough.
		st.counters["centre"] =
		    (double)(((const DWORD *)((const char *)lr.pBits + H / 2 * lr.Pitch))[W / 2] & 0xFF);
		sys->UnlockRect();
	}
	sys->Release();
	bb->Release();
	st.SetItemsProcessed(st.iterations());
}

void BM_DirectOpenGL(benchmark::State &st)
{
	Setup &s = Get();
	if (!s.rawOk)
		return st.SkipWithError("no OpenGL passes");
	SDL_GL_MakeCurrent(s.win, s.rawCtx);
	s.RawFrame();
	for (auto _ : st)
		s.RawFrame();
	// glReadPixels reads the bound framebuffer, so the final target is selected explicitly. Red is
	// reported here, comparable with the other benchmark's blue because the picture is grey.
	s.back.Bind();
	unsigned char px[4] = {};
	glReadPixels(W / 2, H / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
	st.counters["centre"] = px[0];
	st.SetItemsProcessed(st.iterations());
}

BENCHMARK(BM_HdrFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectOpenGL)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
