// gui_dialog.cpp: frames per second of a dialog of 100 controls (30 buttons, 30 check boxes,
// 30 sliders, 8 statics, a 50-item list box and an edit box) drawn headless at 640x480, against
// a minimal direct OpenGL 3.3 loop (own context, one streaming vertex buffer, one program)
// drawing the same number of blended textured quads from the skin texture: the dialog's skin
// parts at their rectangles and one 8x14 quad per glyph. Each iteration is one frame: clear, draw,
// finish.
#include "gui/DXUTgui.h"
#include "platform/win32/win_window.h"

#include <SDL.h>
#include "bench_common.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int W = 640, H = 480;

// 28 bytes: position at 0, colour at 16, texture coordinate at 20; the attribute pointers in
// RawInit repeat these offsets. rhw is uploaded, but the shader writes 1.0 for w.
struct Vertex
{
	float x, y, z, rhw;
	DWORD color;
	float u, v;
};

// Holds the dialog and its plain GL counterpart. BuildDialog adds the controls and notes the quads
// they should cost; RawInit turns those notes into vertices, so it has to run second.
struct Bench
{
	BENCH_CDevice dx;
	SDL_Window *win = nullptr;
	IDirect3D9 *d3d = nullptr;
	IDirect3DDevice9 *dev = nullptr;
	SDL_GLContext devCtx = nullptr, rawCtx = nullptr;
	CDXUTDialogResourceManager mgr;
	CDXUTDialog dlg;
	int spriteQuads = 0, glyphQuads = 0;
	std::vector<RECT> sprites; // where the dialog draws skin parts
	std::vector<Vertex> quads; // the anchor's frame
	GLuint prog = 0, vao = 0, vbo = 0, glTex = 0, fbo = 0, rb = 0;
	bool ok = false;

	Bench()
	{
		if (!dx.Open("gui dialog", W, H))
			return;
		win = dx.win;
		d3d = dx.d3d;
		dev = dx.dev;
		devCtx = dx.devCtx;
		mgr.OnD3D9CreateDevice(dev);
		mgr.OnD3D9ResetDevice();
		dlg.Init(&mgr);
		dlg.SetLocation(0, 0);
		dlg.SetSize(W, H);
		BuildDialog();
		ok = RawInit();
	}

	// Counts one quad per character, spaces included; copies is 2 where the text is drawn with a
	// shadow. "Label" with its shadow adds 10.
	void Text(const std::u16string &s, int copies) { glyphQuads += (int)s.size() * copies; }
	// A repeated rectangle stands for layers blended over one another, so the anchor fills the
	// same area as often.
	void Sprite(const RECT &r, int copies = 1)
	{
		for (int i = 0; i < copies; ++i)
			sprites.push_back(r);
	}

	void BuildDialog()
	{
		for (int i = 0; i < 30; ++i) {
			const std::u16string t = u"Button " + std::u16string(1, (char16_t)('A' + i % 26));
			CDXUTButton *b = nullptr;
			// Six columns 100 pixels apart and five rows 30 apart: button 7 lands at x = 110, y =
			// 40. The letters start again at A after 26.
			dlg.AddButton(100 + i, t.c_str(), 10 + (i % 6) * 100, 10 + (i / 6) * 30, 90, 26, 0, false, &b);
			Sprite(b->m_rcBoundingBox, 2);
			Text(t, 1);
		}
		for (int i = 0; i < 30; ++i) {
			const std::u16string t = u"Option";
			CDXUTCheckBox *c = nullptr;
			dlg.AddCheckBox(200 + i, t.c_str(), 10 + (i % 6) * 100, 170 + (i / 6) * 22, 90, 20, i % 2 == 0, 0,
			                false, &c);
			// Even boxes start checked and count a second quad for the mark.
			Sprite(c->m_rcButton, i % 2 == 0 ? 2 : 1);
			Text(t, 2); // with its shadow
		}
		for (int i = 0; i < 30; ++i) {
			CDXUTSlider *s = nullptr;
			// The values run from 0 to 87, inside the 0 to 100 range, so the sliders' buttons
			// stand at different places.
			dlg.AddSlider(300 + i, 10 + (i % 3) * 140, 290 + (i / 3) * 18, 130, 16, 0, 100, i * 3, false, &s);
			Sprite(s->m_rcBoundingBox);
			Sprite(s->m_rcButton);
		}
		for (int i = 0; i < 8; ++i) {
			const std::u16string t = u"Label";
			dlg.AddStatic(400 + i, t.c_str(), 440 + (i % 2) * 90, 290 + (i / 2) * 20, 80, 18);
			Text(t, 2);
		}
		CDXUTListBox *lb = nullptr;
		dlg.AddListBox(500, 440, 380, 190, 90, 0, &lb);
		for (int i = 0; i < 50; ++i)
			lb->AddItem((u"Item " + std::u16string(1, (char16_t)('0' + i % 10))).c_str(), nullptr);
		lb->SelectItem(2);
		Sprite(lb->m_rcBoundingBox);
		// The selected row's highlight: as wide as the selection area and one 14-pixel text line
		// high.
		Sprite(RECT{lb->m_rcSelection.left, lb->m_rcText.top, lb->m_rcSelection.right, lb->m_rcText.top + 14});
		const CDXUTScrollBar &sb = lb->m_ScrollBar;
		for (const RECT &r : {sb.m_rcTrack, sb.m_rcUpButton, sb.m_rcDownButton, sb.m_rcThumb})
			Sprite(r);
		// Only rows that fit in the text area are counted, not all 50 items; the integer division
		// drops a partly visible row.
		glyphQuads += 6 * ((lb->m_rcText.bottom - lb->m_rcText.top) / 14); // six characters a row
		CDXUTEditBox *e = nullptr;
		const std::u16string t = u"Edit me please";
		dlg.AddEditBox(600, t.c_str(), 10, 440, 300, 34, false, &e);
		for (const RECT &r : e->m_rcRender)
			Sprite(r);
		Text(t, 1);
		spriteQuads = (int)sprites.size();
	}

	bool RawInit()
	{
		rawCtx = BENCH_RawContext(win);
		if (!rawCtx)
			return false;
		// Turns pixels into clip space with y flipped: (0, 0) becomes (-1, 1) and (640, 480)
		// becomes (1, -1).
		static const char *vs = "#version 330\n"
		                        "layout(location = 0) in vec4 pos; layout(location = 1) in vec4 col;\n"
		                        "layout(location = 2) in vec2 uv; uniform vec2 size;\n"
		                        "out vec4 c; out vec2 t;\n"
		                        "void main() { c = col; t = uv;\n"
		                        "  gl_Position = vec4(pos.x / size.x * 2.0 - 1.0,\n"
		                        "                     1.0 - pos.y / size.y * 2.0, pos.z, 1.0); }\n";
		static const char *fs = "#version 330\n"
		                        "in vec4 c; in vec2 t; uniform sampler2D s; out vec4 o;\n"
		                        "void main() { o = texture(s, t) * c; }\n";
		prog = BENCH_Program(vs, fs);
		if (!prog)
			return false;
		glUseProgram(prog);
		glUniform2f(glGetUniformLocation(prog, "size"), (float)W, (float)H);
		glUniform1i(glGetUniformLocation(prog, "s"), 0);
		UINT size = 0;
		const BYTE *dds = DXUT_SkinDDS(&size);
		glGenTextures(1, &glTex);
		glBindTexture(GL_TEXTURE_2D, glTex);
		// A DDS file starts with a 4-byte magic and a 124-byte header, so the pixels begin at byte
		// 128. The upload then reads 256 x 256 x 4 = 262144 bytes.
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_BGRA, GL_UNSIGNED_BYTE, dds + 128);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
		BENCH_ColourTarget(W, H, &fbo, &rb);
		glGenVertexArrays(1, &vao);
		glBindVertexArray(vao);
		glGenBuffers(1, &vbo);
		// This buffer stays bound from here on: the attribute pointers record it, and the frame
		// loop streams into it without binding it again.
		glBindBuffer(GL_ARRAY_BUFFER, vbo);
		glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void *)0);
		// GL_BGRA as the size swaps the bytes of an ARGB DWORD into RGBA order; it is valid only
		// with normalised unsigned bytes, here four of them.
		glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), (void *)16);
		glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void *)20);
		for (int i = 0; i < 3; ++i)
			glEnableVertexAttribArray(i);
		glEnable(GL_BLEND);
		glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

		// The anchor's frame: a quad for every skin part where the dialog draws it, then one
		// 8x14 quad for every glyph, in rows.
		auto quad = [&](float x, float y, float w, float h, float u0, float v0, float u1, float v1) {
			// Alpha 0xF0 is just below opaque, so the blend result depends on what lies beneath.
			const DWORD c = 0xF0FFFFFF;
			// Two separate triangles sharing a diagonal, since one GL_TRIANGLES draw covers the
			// whole frame.
			Vertex q[6] = {{x, y, .5f, 1, c, u0, v0},         {x + w, y, .5f, 1, c, u1, v0},
			               {x, y + h, .5f, 1, c, u0, v1},     {x + w, y, .5f, 1, c, u1, v0},
			               {x + w, y + h, .5f, 1, c, u1, v1}, {x, y + h, .5f, 1, c, u0, v1}};
			quads.insert(quads.end(), q, q + 6);
		};
		// Skin parts all sample the same 128 x 32 texel corner of the texture; their position and
		// size are what vary.
		for (const RECT &r : sprites)
			quad((float)r.left, (float)r.top, (float)(r.right - r.left), (float)(r.bottom - r.top), 0, 0, 0.5f,
			     0.125f);
		// 70 glyphs to a row, 9 pixels apart, with rows 16 apart: glyph 75 sits at x = 55, y = 26.
		// The remainder brings rows past the bottom back to the top.
		for (int i = 0; i < glyphQuads; ++i)
			quad((float)(10 + (i % 70) * 9), (float)(10 + (i / 70) * 16 % (H - 20)), 8, 14, 0.5f, 0.5f, 0.53f,
			     0.55f);
		glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(quads.size() * sizeof(Vertex)), nullptr, GL_STREAM_DRAW);
		return glGetError() == GL_NO_ERROR;
	}
};

Bench &Get()
{
	static Bench b;
	return b;
}

void BM_Dialog(benchmark::State &st)
{
	Bench &b = Get();
	if (!b.ok)
		return st.SkipWithError("no device");
	SDL_GL_MakeCurrent(b.win, b.devCtx);
	auto frame = [&] {
		b.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202020, 1.0f, 0);
		b.dev->BeginScene();
		b.dlg.OnRender(0.016f);
		b.dev->EndScene();
		glFinish();
	};
	// One frame before the timed loop keeps first-use work out of the result.
	frame();
	for (auto _ : st)
		frame();
	// kIsRate divides the iteration count by the elapsed time, which is wall time here because of
	// UseRealTime.
	st.counters["fps"] = benchmark::Counter((double)st.iterations(), benchmark::Counter::kIsRate);
	// This is the tally made by BuildDialog, not a count taken while the dialog draws.
	st.counters["quads"] = b.spriteQuads + b.glyphQuads;
}

void BM_DirectOpenGL(benchmark::State &st)
{
	Bench &b = Get();
	if (!b.ok)
		return st.SkipWithError("no device");
	SDL_GL_MakeCurrent(b.win, b.rawCtx);
	const GLsizeiptr bytes = (GLsizeiptr)(b.quads.size() * sizeof(Vertex));
	auto frame = [&] {
		glClearColor(0.125f, 0.125f, 0.125f, 1.f);
		glClear(GL_COLOR_BUFFER_BIT);
		// Passing null asks for fresh storage of the same size, so the driver need not wait for a
		// draw still reading the old data before the upload below.
		glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
		glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, b.quads.data());
		glDrawArrays(GL_TRIANGLES, 0, (GLsizei)b.quads.size());
		glFinish();
	};
	frame();
	for (auto _ : st)
		frame();
	st.counters["fps"] = benchmark::Counter((double)st.iterations(), benchmark::Counter::kIsRate);
	// Six vertices make a quad, so this equals the tally that BM_Dialog reports.
	st.counters["quads"] = (double)(b.quads.size() / 6);
}

BENCHMARK(BM_Dialog)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectOpenGL)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
