// effect_create.cpp: creating a two-technique effect from memory (preprocess, our effect reader,
// three shader compiles, device shader objects), next to glslang + SPIRV-Cross compiling the
// same three entry points alone (HLSL -> SPIR-V -> GLSL 3.30, no effect, no device).
// Compiles run in a child process, so the effect's CPU time is counted with the child's
// ("cpu_ms" counter: this thread plus the child, per iteration; "child_ms": the compiles alone);
// the anchor's is its own thread. BM_CreateEffectAgainstAnchor runs both in turn and gives the ratio.
// Compare CPU times on a busy machine: wall times there measure the scheduler.
#define ENABLE_HLSL 1
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9effect.h"
#include "platform/win32/win_window.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_glsl.hpp>

#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

const char kShaders[] = "float4x4 g_mWorldViewProjection;\n"
                        "float4 g_vTint;\n"
                        "float4 g_Lights[4];\n"
                        "sampler2D DiffuseSampler;\n"
                        "struct VS_OUT { float4 pos : POSITION; float2 uv : TEXCOORD0; };\n"
                        "VS_OUT VS(float4 pos : POSITION, float2 uv : TEXCOORD0)\n"
                        "{ VS_OUT o; o.pos = mul(pos, g_mWorldViewProjection); o.uv = uv; return o; }\n"
                        "float4 PSTex(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(DiffuseSampler, uv) * g_vTint; }\n"
                        "float4 PSLights(float2 uv : TEXCOORD0, uniform int n) : COLOR0\n"
                        "{ float4 c = 0; for (int i = 0; i < n; ++i) c += g_Lights[i]; return c; }\n";

const std::string kEffect = std::string(kShaders).replace(std::string(kShaders).find("sampler2D DiffuseSampler;"), 25,
                                                          "texture g_tx; sampler2D DiffuseSampler = sampler_state "
                                                          "{ Texture = <g_tx>; MinFilter = Linear; };") +
                            "technique Textured { pass P { CullMode = None; VertexShader = compile vs_2_0 VS();\n"
                            "  PixelShader = compile ps_2_0 PSTex(); } }\n"
                            "technique Lit { pass P { VertexShader = compile vs_2_0 VS();\n"
                            "  PixelShader = compile ps_2_0 PSLights(2); } }\n";

IDirect3DDevice9 *Device()
{
	static IDirect3DDevice9 *dev = [] {
		if (!getenv("DISPLAY"))
			setenv("SDL_VIDEODRIVER", "offscreen", 1);
		if (SDL_Init(SDL_INIT_VIDEO) != 0)
			return (IDirect3DDevice9 *)nullptr;
		SDL_Window *win = SDL_CreateWindow("effect create", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
		IDirect3D9 *d3d = win ? Direct3DCreate9(D3D_SDK_VERSION) : nullptr;
		D3DPRESENT_PARAMETERS pp = {};
		pp.BackBufferWidth = pp.BackBufferHeight = 64;
		pp.BackBufferFormat = D3DFMT_X8R8G8B8;
		pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
		pp.Windowed = TRUE;
		IDirect3DDevice9 *d = nullptr;
		if (d3d)
			d3d->CreateDevice(0, D3DDEVTYPE_HAL, WIN_HwndFromSdl(win), D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &d);
		return d;
	}();
	return dev;
}

double ThreadCpu()
{
	timespec t;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

// CPU seconds used so far by this process's children (the compile server), from /proc: the
// scheduler's nanoseconds where the kernel keeps them, else the clock ticks of stat.
double ChildrenCpu()
{
	double total = 0;
	const double tick = double(sysconf(_SC_CLK_TCK));
	DIR *tasks = opendir("/proc/self/task");
	if (!tasks)
		return 0;
	while (dirent *t = readdir(tasks)) {
		if (t->d_name[0] == '.')
			continue;
		std::ifstream children(std::string("/proc/self/task/") + t->d_name + "/children");
		for (std::string pid; children >> pid;) {
			std::ifstream sched("/proc/" + pid + "/schedstat");
			unsigned long long ns = 0;
			if (sched >> ns) {
				total += double(ns) * 1e-9;
				continue;
			}
			std::ifstream stat("/proc/" + pid + "/stat");
			std::string line;
			std::getline(stat, line);
			const size_t close = line.rfind(')');
			if (close == std::string::npos)
				continue;
			std::istringstream f(line.substr(close + 2));
			std::string field;
			unsigned long long utime = 0, stime = 0;
			for (int i = 3; i <= 15 && f >> field; ++i) {
				if (i == 14)
					utime = strtoull(field.c_str(), nullptr, 10);
				if (i == 15)
					stime = strtoull(field.c_str(), nullptr, 10);
			}
			total += double(utime + stime) / tick;
		}
	}
	closedir(tasks);
	return total;
}

void BM_CreateEffect(benchmark::State &st)
{
	IDirect3DDevice9 *dev = Device();
	if (!dev)
		return st.SkipWithError("no device");
	ID3DXEffect *warm = nullptr; // starts the compile server before the clock
	if (FAILED(D3DXCreateEffect(dev, kEffect.data(), UINT(kEffect.size()), nullptr, nullptr, 0, nullptr, &warm,
	                            nullptr)))
		return st.SkipWithError("effect failed");
	warm->Release();
	const double cpu0 = ThreadCpu(), child0 = ChildrenCpu();
	for (auto _ : st) {
		ID3DXEffect *fx = nullptr;
		if (FAILED(D3DXCreateEffect(dev, kEffect.data(), UINT(kEffect.size()), nullptr, nullptr, 0, nullptr, &fx,
		                            nullptr)))
			return st.SkipWithError("effect failed");
		fx->Release();
	}
	const double child = ChildrenCpu() - child0, cpu = ThreadCpu() - cpu0 + child;
	st.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3 / double(st.iterations()));
	st.counters["child_ms"] = benchmark::Counter(child * 1e3 / double(st.iterations())); // the compiles alone
}

// One entry point through glslang and SPIRV-Cross, as a plain HLSL compiler would.
bool CompileEntry(const char *entry, EShLanguage lang)
{
	glslang::TShader shader(lang);
	const char *strings[] = {kShaders};
	shader.setStrings(strings, 1);
	shader.setEnvInput(glslang::EShSourceHlsl, lang, glslang::EShClientOpenGL, 100);
	shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
	shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
	shader.setEntryPoint(entry);
	shader.setAutoMapLocations(true);
	shader.setAutoMapBindings(true);
	const EShMessages msgs =
	    EShMessages(EShMsgSpvRules | EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgHlslLegalization);
	if (!shader.parse(GetDefaultResources(), 100, false, msgs))
		return false;
	glslang::TProgram program;
	program.addShader(&shader);
	if (!program.link(msgs))
		return false;
	std::vector<uint32_t> spirv;
	glslang::GlslangToSpv(*program.getIntermediate(lang), spirv);
	spirv_cross::CompilerGLSL glsl(std::move(spirv));
	spirv_cross::CompilerGLSL::Options opt;
	opt.version = 330;
	opt.es = false;
	glsl.set_common_options(opt);
	return !glsl.compile().empty();
}

void BM_GlslangSpirvCrossEntries(benchmark::State &st)
{
	glslang::InitializeProcess();
	const double cpu0 = ThreadCpu();
	for (auto _ : st) {
		if (!CompileEntry("VS", EShLangVertex) || !CompileEntry("PSTex", EShLangFragment) ||
		    !CompileEntry("PSLights", EShLangFragment))
			return st.SkipWithError("compile failed");
	}
	st.counters["cpu_ms"] = benchmark::Counter((ThreadCpu() - cpu0) * 1e3 / double(st.iterations()));
}

// Both in turn, one effect then the anchor's three compiles each iteration, so that a machine
// whose load changes during the run weighs on both alike: "ours_ms" (this thread during the
// effect plus the child), "anchor_ms" (this thread during the compiles) and their "ratio".
void BM_CreateEffectAgainstAnchor(benchmark::State &st)
{
	IDirect3DDevice9 *dev = Device();
	if (!dev)
		return st.SkipWithError("no device");
	glslang::InitializeProcess();
	ID3DXEffect *warm = nullptr;
	if (FAILED(D3DXCreateEffect(dev, kEffect.data(), UINT(kEffect.size()), nullptr, nullptr, 0, nullptr, &warm,
	                            nullptr)))
		return st.SkipWithError("effect failed");
	warm->Release();
	double ours = 0, anchor = 0;
	const double child0 = ChildrenCpu();
	for (auto _ : st) {
		const double t0 = ThreadCpu();
		ID3DXEffect *fx = nullptr;
		if (FAILED(D3DXCreateEffect(dev, kEffect.data(), UINT(kEffect.size()), nullptr, nullptr, 0, nullptr, &fx,
		                            nullptr)))
			return st.SkipWithError("effect failed");
		fx->Release();
		const double t1 = ThreadCpu();
		if (!CompileEntry("VS", EShLangVertex) || !CompileEntry("PSTex", EShLangFragment) ||
		    !CompileEntry("PSLights", EShLangFragment))
			return st.SkipWithError("compile failed");
		ours += t1 - t0;
		anchor += ThreadCpu() - t1;
	}
	ours += ChildrenCpu() - child0;
	const double n = double(st.iterations());
	st.counters["ours_ms"] = benchmark::Counter(ours * 1e3 / n);
	st.counters["anchor_ms"] = benchmark::Counter(anchor * 1e3 / n);
	st.counters["ratio"] = benchmark::Counter(anchor > 0 ? ours / anchor : 0);
}

BENCHMARK(BM_CreateEffect)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GlslangSpirvCrossEntries)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CreateEffectAgainstAnchor)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
