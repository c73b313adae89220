// d3d9_draw.cpp: draw calls: GL state from the mirror, program choice, uniforms, samplers,
// vertex attributes, and the streaming buffers of the UP draws.
// Platform layer (d3d9). GL state is re-sent only when a state changed (m_glDirty).
#include "platform/d3d9/d3d9_local.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace d3d9gl {

// Turns each Direct3D 9 draw into a GL draw, working from the state mirror m_s. A draw is checked
// and offered to JoinRun; if that declines, FlushRun runs and PrepareDraw brings framebuffer,
// render states, program, uniforms, samplers and attributes up to date before the GL call. UP
// draws go through DrawUP and StreamDraw, which copy the caller's memory into stream rings first.
// Records of what was last sent (m_curProg, m_unitTex, m_sampApplied, m_attribSrc, m_attribMask, a
// program's ffInputs) let unchanged state be skipped, so they must stay in step with the GL
// context.
static float DW2F(DWORD d)
{
	float f;
	memcpy(&f, &d, 4);
	return f;
}

// The src flag matters for the two BOTH values, where one D3D value stands for a pair of factors,
// and for unknown values, which fall back to ONE for the source and ZERO for the destination, that
// is, no blending.
static GLenum GlBlend(DWORD b, bool src)
{
	switch (b) {
	case D3DBLEND_ZERO:
		return GL_ZERO;
	case D3DBLEND_ONE:
		return GL_ONE;
	case D3DBLEND_SRCCOLOR:
		return GL_SRC_COLOR;
	case D3DBLEND_INVSRCCOLOR:
		return GL_ONE_MINUS_SRC_COLOR;
	case D3DBLEND_SRCALPHA:
		return GL_SRC_ALPHA;
	case D3DBLEND_INVSRCALPHA:
		return GL_ONE_MINUS_SRC_ALPHA;
	case D3DBLEND_DESTALPHA:
		return GL_DST_ALPHA;
	case D3DBLEND_INVDESTALPHA:
		return GL_ONE_MINUS_DST_ALPHA;
	case D3DBLEND_DESTCOLOR:
		return GL_DST_COLOR;
	case D3DBLEND_INVDESTCOLOR:
		return GL_ONE_MINUS_DST_COLOR;
	case D3DBLEND_SRCALPHASAT:
		return GL_SRC_ALPHA_SATURATE;
	case D3DBLEND_BOTHSRCALPHA:
		return src ? GL_SRC_ALPHA : GL_ONE_MINUS_SRC_ALPHA;
	case D3DBLEND_BOTHINVSRCALPHA:
		return src ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
	case D3DBLEND_BLENDFACTOR:
		return GL_CONSTANT_COLOR;
	case D3DBLEND_INVBLENDFACTOR:
		return GL_ONE_MINUS_CONSTANT_COLOR;
	default:
		return src ? GL_ONE : GL_ZERO;
	}
}

static GLenum GlBlendOp(DWORD op)
{
	switch (op) {
	case D3DBLENDOP_SUBTRACT:
		return GL_FUNC_SUBTRACT;
	case D3DBLENDOP_REVSUBTRACT:
		return GL_FUNC_REVERSE_SUBTRACT;
	case D3DBLENDOP_MIN:
		return GL_MIN;
	case D3DBLENDOP_MAX:
		return GL_MAX;
	default:
		return GL_FUNC_ADD;
	}
}

static GLenum GlCmp(DWORD c)
{
	// Indexed by the D3DCMP value, which runs from 1 (NEVER) to 8 (ALWAYS). Slot 0 is no D3D value
	// and passes everything, as does a value above 8.
	static const GLenum t[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
	                           GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
	return c <= 8 ? t[c] : GL_ALWAYS;
}

static GLenum GlStencilOp(DWORD o)
{
	// Indexed by the D3DSTENCILOP value. D3D's saturating INCRSAT and DECRSAT (4 and 5) are GL's
	// plain INCR and DECR, while D3D's INCR and DECR (7 and 8) wrap and need the _WRAP forms.
	static const GLenum t[] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
	                           GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
	return o <= 8 ? t[o] : GL_KEEP;
}

// Unpacks a D3DCOLOR, 0xAARRGGBB, into r, g, b, a floats from 0 to 1: 0x80FF0000 gives 1, 0, 0 and
// 128 / 255, about 0.502.
static void Color4(DWORD c, float *out)
{
	out[0] = ((c >> 16) & 0xff) / 255.f;
	out[1] = ((c >> 8) & 0xff) / 255.f;
	out[2] = (c & 0xff) / 255.f;
	out[3] = ((c >> 24) & 0xff) / 255.f;
}

// Sends the whole group of states whichever of them changed, so a new state handled here needs no
// tracking of its own beyond setting m_glDirty.
void Device::ApplyRenderStates()
{
	m_glDirty = 0;
	const DWORD *rs = m_s.rs;
	const D3DVIEWPORT9 &vp = m_s.viewport;
	// GAP: targets are stored top-first and drawn with an upper-left clip origin, so D3D's
	// viewport and scissor rectangles are GL's as they stand.
	glViewport(vp.X, vp.Y, vp.Width, vp.Height);
	// Depth range and viewport come from the same D3D structure, so a viewport change has to mark
	// the state dirty as a render state does.
	glDepthRange(vp.MinZ, vp.MaxZ);
	if (rs[D3DRS_SCISSORTESTENABLE]) {
		glEnable(GL_SCISSOR_TEST);
		// GL rejects a negative scissor size, so an inverted rectangle is clamped: left 100 and
		// right 80 give width 0, and nothing is drawn.
		glScissor(m_s.scissor.left, m_s.scissor.top,
		          std::max(0L, (long)(m_s.scissor.right - m_s.scissor.left)),
		          std::max(0L, (long)(m_s.scissor.bottom - m_s.scissor.top)));
	} else {
		glDisable(GL_SCISSOR_TEST);
	}
	// Depth testing needs both the render state and a bound depth surface. With the test disabled
	// GL writes no depth either, whatever the depth mask says.
	bool depth = m_ds && rs[D3DRS_ZENABLE];
	if (depth)
		glEnable(GL_DEPTH_TEST);
	else
		glDisable(GL_DEPTH_TEST);
	glDepthFunc(GlCmp(rs[D3DRS_ZFUNC]));
	glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
	// GAP: D3D's front faces are clockwise on screen. The upper-left clip origin keeps GL's
	// winding as seen on the top-first image, so clockwise there is D3D's clockwise; without clip
	// control the programs flip y themselves, which reverses it.
	glFrontFace(m_clipControl ? GL_CW : GL_CCW);
	// D3D names the winding to remove, GL the face. Clockwise counts as front here, so D3DCULL_CW
	// culls GL_FRONT and D3DCULL_CCW culls GL_BACK.
	if (rs[D3DRS_CULLMODE] == D3DCULL_CW) {
		glEnable(GL_CULL_FACE);
		glCullFace(GL_FRONT);
	} else if (rs[D3DRS_CULLMODE] == D3DCULL_CCW) {
		glEnable(GL_CULL_FACE);
		glCullFace(GL_BACK);
	} else {
		glDisable(GL_CULL_FACE);
	}
	glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
	                                 : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
	                                                                           : GL_FILL);
	// Bits 0 to 3 enable red, green, blue and alpha: a value of 7 writes colour and leaves alpha
	// alone.
	DWORD cw = rs[D3DRS_COLORWRITEENABLE];
	glColorMask(cw & 1, (cw >> 1) & 1, (cw >> 2) & 1, (cw >> 3) & 1);
	if (rs[D3DRS_ALPHABLENDENABLE]) {
		glEnable(GL_BLEND);
		if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
			glBlendFuncSeparate(GlBlend(rs[D3DRS_SRCBLEND], true), GlBlend(rs[D3DRS_DESTBLEND], false),
			                    GlBlend(rs[D3DRS_SRCBLENDALPHA], true),
			                    GlBlend(rs[D3DRS_DESTBLENDALPHA], false));
			glBlendEquationSeparate(GlBlendOp(rs[D3DRS_BLENDOP]), GlBlendOp(rs[D3DRS_BLENDOPALPHA]));
		} else {
			GLenum s = GlBlend(rs[D3DRS_SRCBLEND], true), d = GlBlend(rs[D3DRS_DESTBLEND], false);
			// BOTHSRCALPHA in the source slot decides both factors.
			if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA || rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA)
				d = GlBlend(rs[D3DRS_SRCBLEND], false);
			glBlendFunc(s, d);
			glBlendEquation(GlBlendOp(rs[D3DRS_BLENDOP]));
		}
		float bf[4];
		// The constant colour is read by the BLENDFACTOR and INVBLENDFACTOR factors; it is sent
		// whichever factors are in use.
		Color4(rs[D3DRS_BLENDFACTOR], bf);
		glBlendColor(bf[0], bf[1], bf[2], bf[3]);
	} else {
		glDisable(GL_BLEND);
	}
	// Stencilling is enabled only when the bound depth surface has a format with stencil bits, so
	// a stencil state left on over a depth-only surface has no effect.
	const FormatInfo *dsf = m_ds ? FindFormat(m_ds->m_fmt) : nullptr;
	if (rs[D3DRS_STENCILENABLE] && dsf && dsf->stencil) {
		glEnable(GL_STENCIL_TEST);
		GLint ref = (GLint)(rs[D3DRS_STENCILREF] & 0xff);
		glStencilFuncSeparate(GL_FRONT, GlCmp(rs[D3DRS_STENCILFUNC]), ref, rs[D3DRS_STENCILMASK]);
		glStencilOpSeparate(GL_FRONT, GlStencilOp(rs[D3DRS_STENCILFAIL]), GlStencilOp(rs[D3DRS_STENCILZFAIL]),
		                    GlStencilOp(rs[D3DRS_STENCILPASS]));
		// Clockwise faces are GL's front faces, so the CCW_ states drive GL_BACK in two-sided
		// mode. Otherwise the back takes the same function and operations as the front. Reference
		// and masks are shared by both sides in either mode.
		bool two = rs[D3DRS_TWOSIDEDSTENCILMODE] != 0;
		glStencilFuncSeparate(GL_BACK, GlCmp(rs[two ? D3DRS_CCW_STENCILFUNC : D3DRS_STENCILFUNC]), ref,
		                      rs[D3DRS_STENCILMASK]);
		glStencilOpSeparate(GL_BACK, GlStencilOp(rs[two ? D3DRS_CCW_STENCILFAIL : D3DRS_STENCILFAIL]),
		                    GlStencilOp(rs[two ? D3DRS_CCW_STENCILZFAIL : D3DRS_STENCILZFAIL]),
		                    GlStencilOp(rs[two ? D3DRS_CCW_STENCILPASS : D3DRS_STENCILPASS]));
		glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
	} else {
		glDisable(GL_STENCIL_TEST);
	}
	// Both biases are floats stored bit for bit in DWORD render states, hence DW2F and not a
	// numeric cast.
	float slope = DW2F(rs[D3DRS_SLOPESCALEDEPTHBIAS]), bias = DW2F(rs[D3DRS_DEPTHBIAS]);
	if (slope != 0.f || bias != 0.f) {
		glEnable(GL_POLYGON_OFFSET_FILL);
		// D3D's constant bias is a plain depth value, while GL multiplies its units by the
		// smallest depth step. The scale converts one to the other: a bias of 0.001 becomes about
		// 16777 units. The slope factor means the same in both.
		glPolygonOffset(slope, bias * 16777215.f);
	} else {
		glDisable(GL_POLYGON_OFFSET_FILL);
	}
}

// Uniform names in the order of the enum below, which indexes them; a new name must go into both
// at the same place. The eight sampler names stay last and in a row, as they are reached as U_S0 +
// i.
static const char *ffNames[] = {
    "u_wv",         "u_proj",       "u_vp",          "u_depth",       "u_halfPixel",
    "u_matDiffuse", "u_matAmbient", "u_matSpecular", "u_matEmissive", "u_globalAmbient",
    "u_matPower",   "u_fog",        "u_lDiffuse",    "u_lSpecular",   "u_lAmbient",
    "u_lPos",       "u_lDir",       "u_lAtt",        "u_lSpot",       "u_tex",
    "u_tfactor",    "u_const",      "u_fogColor",    "u_alphaRef",    "u_bump",
    "u_bumpL",      "u_s0",         "u_s1",          "u_s2",          "u_s3",
    "u_s4",         "u_s5",         "u_s6",          "u_s7"};
enum
{
	U_WV,
	U_PROJ,
	U_VP,
	U_DEPTH,
	U_HALF,
	U_MD,
	U_MA,
	U_MS,
	U_ME,
	U_GA,
	U_POWER,
	U_FOG,
	U_LD,
	U_LS,
	U_LA,
	U_LP,
	U_LDIR,
	U_LATT,
	U_LSPOT,
	U_TEX,
	U_TF,
	U_CONST,
	U_FOGCOLOR,
	U_AREF,
	U_BUMP,
	U_BUMPL,
	U_S0,
	// Counts only the first sampler, so the full table has U_COUNT + 7 entries: 27 + 7 = 34.
	U_COUNT
};

// r = a * b for row vectors, so a is applied first and b second. r must be a different matrix from
// a and b, because it is written while they are still being read.
static void Mul(const D3DMATRIX &a, const D3DMATRIX &b, D3DMATRIX &r)
{
	for (int i = 0; i < 4; ++i)
		for (int j = 0; j < 4; ++j)
			r.m[i][j] =
			    a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
}

// Looks up every fixed-function uniform once after linking. A name the linked program does not use
// yields -1, which the glUniform calls ignore and which SetFfpUniforms tests to skip costly
// groups.
void ResolveFfLocations(Program *p)
{
	p->ff.resize(U_COUNT + 7);
	for (int i = 0; i < U_COUNT + 7; ++i)
		p->ff[i] = glGetUniformLocation(p->prog, ffNames[i]);
	// glUniform1i acts on the program in use, so it must be made current first. Sampler i reads
	// texture unit i for the program's whole life, which is why this is set here and not at each
	// draw.
	glUseProgram(p->prog);
	for (int i = 0; i < 8; ++i)
		if (p->ff[U_S0 + i] >= 0)
			glUniform1i(p->ff[U_S0 + i], i);
}

// Returns the cached program for the current state, building it on the first request. The key must
// hold everything the generated sources depend on, since two states with equal keys share one
// program. m_ffp owns the result; callers get a plain pointer.
Program *Device::FfpProgram(VertexDecl *decl, GLenum mode)
{
	// The key is completed in three steps, the state itself, the clip control bit and the wrap
	// part, and all of them must precede the lookup.
	FfpKey key = MakeFfpKey(m_s, decl, true, true);
	if (!m_clipControl)
		key.words[0] |= 1 << 12;
	WrapKey(m_s, mode, nullptr, nullptr, key);
	auto it = m_ffp.find(key);
	if (it != m_ffp.end())
		return it->second.get();
	std::unique_ptr<Program> p(new Program);
	GLuint vs = 0, gs = 0;
	// Only a key with a wrap part needs a geometry stage; otherwise gs stays 0 and the program has
	// just vertex and fragment shaders.
	if (key.words[D3D9_KEY_WRAP])
		CompileWrapStages(FfpVertexSource(key), key, vs, gs);
	else
		vs = CompileShader(GL_VERTEX_SHADER, FfpVertexSource(key));
	GLuint fs = CompileShader(GL_FRAGMENT_SHADER, FfpFragmentSource(key));
	p->prog = LinkProgram(vs, fs, decl, nullptr, gs);
	// The linked program keeps what it needs, so the shader objects can go at once. A stage that
	// yielded 0 has nothing to delete.
	if (vs)
		glDeleteShader(vs);
	if (gs)
		glDeleteShader(gs);
	if (fs)
		glDeleteShader(fs);
	p->ffVs = p->ffPs = true;
	// A program that failed to link is still cached with prog 0, so the same state does not
	// compile again at each draw; PrepareDraw turns it into an error.
	if (p->prog)
		ResolveFfLocations(p.get());
	// The pointer is taken before the move, which empties p; the object itself does not move.
	Program *r = p.get();
	m_ffp[key] = std::move(p);
	return r;
}

// Every state the fixed-function uniforms are made from. A program whose uniforms were last set
// from the same values is left as it is, which spares most of a draw's GL calls.
struct FfpInputs
{
	// A state newly read by SetFfpUniforms has to be added here as well, or a change to it alone
	// would go unnoticed and the old uniform would stay.
	D3DMATRIX world, view, proj, tex[8];
	D3DMATERIAL9 material;
	D3DLIGHT9 lights[8];
	D3DVIEWPORT9 viewport;
	DWORD rs[8];
	DWORD stage[8][7];
};

// Uploads the uniforms of whichever halves of the program are fixed-function: ffVs for transform
// and lighting, ffPs for texture stages, fog colour and alpha reference. The program must be in
// use already.
void Device::SetFfpUniforms(Program *p, VertexDecl *decl)
{
	FfpInputs in;
	// The struct is compared byte by byte, so padding must be zeroed too or equal states could
	// compare as different.
	memset(&in, 0, sizeof in);
	in.world = m_s.world;
	in.view = m_s.view;
	in.proj = m_s.proj;
	memcpy(in.tex, m_s.tex, sizeof in.tex);
	in.material = m_s.material;
	memcpy(in.lights, m_s.lights, sizeof in.lights);
	in.viewport = m_s.viewport;
	static const int rsUsed[8] = {D3DRS_LIGHTING,   D3DRS_AMBIENT,       D3DRS_FOGSTART, D3DRS_FOGEND,
	                              D3DRS_FOGDENSITY, D3DRS_TEXTUREFACTOR, D3DRS_FOGCOLOR, D3DRS_ALPHAREF};
	for (int i = 0; i < 8; ++i)
		in.rs[i] = m_s.rs[rsUsed[i]];
	static const int tssUsed[7] = {D3DTSS_CONSTANT,      D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01,
	                               D3DTSS_BUMPENVMAT10,  D3DTSS_BUMPENVMAT11, D3DTSS_BUMPENVLSCALE,
	                               D3DTSS_BUMPENVLOFFSET};
	for (int i = 0; i < 8; ++i)
		for (int j = 0; j < 7; ++j)
			in.stage[i][j] = m_s.tss[i][tssUsed[j]];
	// The record belongs to the program because GL keeps uniform values per program: switching to
	// another program and back needs no upload if the state is the same. An empty record, as on
	// first use, fails the size test.
	if (p->ffInputs.size() == sizeof in && memcmp(p->ffInputs.data(), &in, sizeof in) == 0)
		return;
	p->ffInputs.assign((const unsigned char *)&in, (const unsigned char *)&in + sizeof in);
	const std::vector<GLint> &u = p->ff;
	float v[4 * 8];
	if (p->ffVs) {
		D3DMATRIX wv;
		Mul(m_s.world, m_s.view, wv);
		// GAP: Direct3D matrices are row-major for row vectors; GL reads them column-major, which
		// is the transpose, so `M * v` in GLSL computes D3D's `v * M`.
		glUniformMatrix4fv(u[U_WV], 1, GL_FALSE, &wv._11);
		glUniformMatrix4fv(u[U_PROJ], 1, GL_FALSE, &m_s.proj._11);
		const D3DVIEWPORT9 &vp = m_s.viewport;
		glUniform4f(u[U_VP], (float)vp.X, (float)vp.Y, (float)vp.Width, (float)vp.Height);
		glUniform4f(u[U_DEPTH], vp.MinZ, vp.MaxZ, 0.f, 0.f);
		// The first two values are an offset in clip units, where the viewport is 2 wide: at width
		// 800 one pixel is 2 / 800 = 0.0025. The y offset is negated because clip y points up and
		// pixel rows run down. The last two stay in pixels.
		glUniform4f(u[U_HALF], 2.f * kHalfPixelX / vp.Width, -2.f * kHalfPixelY / vp.Height, kHalfPixelX,
		            kHalfPixelY);
		const D3DMATERIAL9 &m = m_s.material;
		glUniform4fv(u[U_MD], 1, &m.Diffuse.r);
		glUniform4fv(u[U_MA], 1, &m.Ambient.r);
		glUniform4fv(u[U_MS], 1, &m.Specular.r);
		glUniform4fv(u[U_ME], 1, &m.Emissive.r);
		glUniform1f(u[U_POWER], m.Power);
		Color4(m_s.rs[D3DRS_AMBIENT], v);
		glUniform4fv(u[U_GA], 1, v);
		glUniform4f(u[U_FOG], DW2F(m_s.rs[D3DRS_FOGSTART]), DW2F(m_s.rs[D3DRS_FOGEND]),
		            DW2F(m_s.rs[D3DRS_FOGDENSITY]), 0.f);
		// The location is -1 when the program uses no light colours, which spares transforming
		// eight lights for nothing.
		if (m_s.rs[D3DRS_LIGHTING] && u[U_LD] >= 0) {
			float ld[32], ls[32], la[32], lp[32], ldir[32], latt[32], lspot[32];
			const D3DMATRIX &V = m_s.view;
			for (int i = 0; i < 8; ++i) {
				const D3DLIGHT9 &l = m_s.lights[i];
				// 16 bytes are the four floats r, g, b, a of a D3DCOLORVALUE.
				memcpy(ld + i * 4, &l.Diffuse, 16);
				memcpy(ls + i * 4, &l.Specular, 16);
				memcpy(la + i * 4, &l.Ambient, 16);
				// Lights are given in world space; lighting runs in camera space.
				const D3DVECTOR &P = l.Position, &D = l.Direction;
				for (int c = 0; c < 3; ++c) {
					// A position takes the view matrix's translation row, m[3]; a direction must
					// not, so the next line leaves it out.
					lp[i * 4 + c] = P.x * V.m[0][c] + P.y * V.m[1][c] + P.z * V.m[2][c] + V.m[3][c];
					ldir[i * 4 + c] = D.x * V.m[0][c] + D.y * V.m[1][c] + D.z * V.m[2][c];
				}
				// The view matrix may scale, so the direction is normalised after the transform. A
				// zero direction, as in an unused light slot, stays zero and is not divided by.
				float len = std::sqrt(ldir[i * 4] * ldir[i * 4] + ldir[i * 4 + 1] * ldir[i * 4 + 1] +
				                      ldir[i * 4 + 2] * ldir[i * 4 + 2]);
				for (int c = 0; c < 3 && len > 0.f; ++c)
					ldir[i * 4 + c] /= len;
				// The range travels in the w component of the light's position.
				lp[i * 4 + 3] = l.Range;
				ldir[i * 4 + 3] = 0.f;
				latt[i * 4] = l.Attenuation0;
				latt[i * 4 + 1] = l.Attenuation1;
				latt[i * 4 + 2] = l.Attenuation2;
				latt[i * 4 + 3] = 0.f;
				// Theta and Phi are full cone angles in radians, so half of each is measured from
				// the axis. The cosines can be compared with a dot product directly: a Phi of 90
				// degrees gives cos 45, about 0.707.
				lspot[i * 4] = std::cos(l.Theta * 0.5f);
				lspot[i * 4 + 1] = std::cos(l.Phi * 0.5f);
				lspot[i * 4 + 2] = l.Falloff;
				lspot[i * 4 + 3] = 0.f;
			}
			glUniform4fv(u[U_LD], 8, ld);
			glUniform4fv(u[U_LS], 8, ls);
			glUniform4fv(u[U_LA], 8, la);
			glUniform4fv(u[U_LP], 8, lp);
			glUniform4fv(u[U_LDIR], 8, ldir);
			glUniform4fv(u[U_LATT], 8, latt);
			glUniform4fv(u[U_LSPOT], 8, lspot);
		}
		if (u[U_TEX] >= 0)
			glUniformMatrix4fv(u[U_TEX], 8, GL_FALSE, &m_s.tex[0]._11);
	}
	if (p->ffPs) {
		Color4(m_s.rs[D3DRS_TEXTUREFACTOR], v);
		glUniform4fv(u[U_TF], 1, v);
		// v has room for eight colours and is reused throughout, so each upload must come before
		// the next fill.
		for (int i = 0; i < 8; ++i)
			Color4(m_s.tss[i][D3DTSS_CONSTANT], v + i * 4);
		glUniform4fv(u[U_CONST], 8, v);
		Color4(m_s.rs[D3DRS_FOGCOLOR], v);
		glUniform4fv(u[U_FOGCOLOR], 1, v);
		// Fog is sent in this half as well, since a program may be fixed-function only in its
		// pixel half. When both halves are, the same values go out twice.
		glUniform4f(u[U_FOG], DW2F(m_s.rs[D3DRS_FOGSTART]), DW2F(m_s.rs[D3DRS_FOGEND]),
		            DW2F(m_s.rs[D3DRS_FOGDENSITY]), 0.f);
		// Sent on the 0 to 255 scale, not divided by 255 as the colours are.
		glUniform4f(u[U_AREF], (float)(m_s.rs[D3DRS_ALPHAREF] & 0xff), 0.f, 0.f, 0.f);
		if (u[U_BUMP] >= 0) {
			float b[32], bl[32];
			for (int i = 0; i < 8; ++i) {
				// The four matrix states have consecutive numbers, so 00, 01, 10 and 11 fill x, y,
				// z and w in that order.
				for (int c = 0; c < 4; ++c)
					b[i * 4 + c] = DW2F(m_s.tss[i][D3DTSS_BUMPENVMAT00 + c]);
				bl[i * 4] = DW2F(m_s.tss[i][D3DTSS_BUMPENVLSCALE]);
				bl[i * 4 + 1] = DW2F(m_s.tss[i][D3DTSS_BUMPENVLOFFSET]);
				bl[i * 4 + 2] = bl[i * 4 + 3] = 0.f;
			}
			glUniform4fv(u[U_BUMP], 8, b);
			glUniform4fv(u[U_BUMPL], 8, bl);
		}
	}
}

static GLint GlWrap(DWORD a)
{
	switch (a) {
	case D3DTADDRESS_MIRROR:
		return GL_MIRRORED_REPEAT;
	case D3DTADDRESS_CLAMP:
		return GL_CLAMP_TO_EDGE;
	case D3DTADDRESS_BORDER:
		return GL_CLAMP_TO_BORDER;
	case D3DTADDRESS_MIRRORONCE:
		return GL_MIRROR_CLAMP_TO_EDGE;
	default:
		return GL_REPEAT;
	}
}

// Binds each stage's texture to its unit where it is not bound already and brings each stage's
// sampler object up to date; a draw with the textures and sampler states of the last makes no
// GL call. The active unit is 0 again on return.
void Device::ApplySamplers(const Program *p)
{
	// Counts on unit 0 being active on entry, which the last line of this method restores for the
	// next call.
	int active = 0;
	auto activate = [&](int unit) {
		if (active != unit)
			glActiveTexture(GL_TEXTURE0 + unit);
		active = unit;
	};
	for (int i = 0; i < D3D9_MAX_SAMPLERS; ++i) {
		Texture *t = m_s.textures[i];
		if (!t)
			continue;
		if (p->ffPs && i >= D3D9_MAX_STAGES)
			continue;
		// What this unit is known to hold. Target and name are both compared, because a unit has a
		// separate binding for each target.
		UnitTexture &bound = m_unitTex[i];
		if (bound.target != t->m_target || bound.tex != t->m_glTex) {
			activate(i);
			glBindTexture(t->m_target, t->m_glTex);
			bound = {t->m_target, t->m_glTex};
		}
		const DWORD *s = m_s.samp[i];
		// MAXMIPLEVEL (the largest level sampled) has no sampler parameter: the texture's base
		// level, set from the stage that samples it.
		GLint base = (GLint)std::min<DWORD>(s[D3DSAMP_MAXMIPLEVEL], (DWORD)t->m_glMaxLevel);
		if (t->m_baseLevel != base) {
			// glTexParameteri acts on the texture bound to the active unit; the step above has
			// made sure that t is the one bound to unit i.
			activate(i);
			glTexParameteri(t->m_target, GL_TEXTURE_BASE_LEVEL, base);
			t->m_baseLevel = base;
		}
		const bool oneLevel = base >= t->m_glMaxLevel;
		DWORD *done = m_sampApplied[i];
		// oneLevel is part of the comparison because the minification filter depends on it:
		// another texture can change the filter while the sampler states stay the same.
		if (m_sampOneLevel[i] == oneLevel && memcmp(done, s, sizeof m_sampApplied[i]) == 0)
			continue;
		GLuint so = m_samplers[i];
		glSamplerParameteri(so, GL_TEXTURE_WRAP_S, GlWrap(s[D3DSAMP_ADDRESSU]));
		glSamplerParameteri(so, GL_TEXTURE_WRAP_T, GlWrap(s[D3DSAMP_ADDRESSV]));
		glSamplerParameteri(so, GL_TEXTURE_WRAP_R, GlWrap(s[D3DSAMP_ADDRESSW]));
		float bc[4];
		Color4(s[D3DSAMP_BORDERCOLOR], bc);
		glSamplerParameterfv(so, GL_TEXTURE_BORDER_COLOR, bc);
		// Without a mip filter only the base level is read; a mip filter on a texture of one
		// level reads that level, as GL_TEXTURE_MAX_LEVEL bounds the chain. There it is left out
		// when minification and magnification filter alike (which of the two GL picks then makes
		// no difference to a pixel), so a software rasteriser computes no level of detail.
		const bool minLinear = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
		const bool magLinear = s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
		const bool anisotropic =
		    s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || s[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
		// With one level and linear filters both ways, a linear mip filter is dropped and
		// GL_LINEAR is used. With point minification and linear magnification it is kept.
		const bool mips = !oneLevel || minLinear != magLinear || (anisotropic && m_anisotropic);
		GLint minf = minLinear ? GL_LINEAR : GL_NEAREST;
		if (mips && s[D3DSAMP_MIPFILTER] == D3DTEXF_POINT)
			minf = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
		else if (mips && s[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR)
			minf = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
		glSamplerParameteri(so, GL_TEXTURE_MIN_FILTER, minf);
		glSamplerParameteri(so, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
		// Limited to 1 to 16, as GL rejects a degree below 1; a state of 0 becomes 1. Without an
		// anisotropic filter the degree is 1, which turns off what an earlier state had set.
		float aniso = anisotropic ? (float)std::min<DWORD>(std::max<DWORD>(s[D3DSAMP_MAXANISOTROPY], 1), 16) : 1.f;
		if (m_anisotropic)
			glSamplerParameterf(so, GL_TEXTURE_MAX_ANISOTROPY_EXT, aniso);
		glSamplerParameterf(so, GL_TEXTURE_LOD_BIAS, DW2F(s[D3DSAMP_MIPMAPLODBIAS]));
		memcpy(done, s, sizeof m_sampApplied[i]);
		m_sampOneLevel[i] = oneLevel;
	}
	activate(0);
}

// Gives the glVertexAttribPointer arguments for a declaration type. Integer types without norm
// reach the shader as whole numbers: a UBYTE4 byte of 200 reads as 200.0, a UBYTE4N byte as 200 /
// 255, about 0.784.
static void AttribFormat(BYTE type, GLint &size, GLenum &gtype, GLboolean &norm)
{
	norm = GL_FALSE;
	switch (type) {
	case D3DDECLTYPE_FLOAT1:
		size = 1, gtype = GL_FLOAT;
		break;
	case D3DDECLTYPE_FLOAT2:
		size = 2, gtype = GL_FLOAT;
		break;
	case D3DDECLTYPE_FLOAT3:
		size = 3, gtype = GL_FLOAT;
		break;
	case D3DDECLTYPE_FLOAT4:
		size = 4, gtype = GL_FLOAT;
		break;
	// GAP: D3DCOLOR is B,G,R,A in memory; GL's BGRA size swizzles it to RGBA.
	case D3DDECLTYPE_D3DCOLOR:
		size = GL_BGRA, gtype = GL_UNSIGNED_BYTE, norm = GL_TRUE;
		break;
	case D3DDECLTYPE_UBYTE4:
		size = 4, gtype = GL_UNSIGNED_BYTE;
		break;
	case D3DDECLTYPE_SHORT2:
		size = 2, gtype = GL_SHORT;
		break;
	case D3DDECLTYPE_SHORT4:
		size = 4, gtype = GL_SHORT;
		break;
	case D3DDECLTYPE_UBYTE4N:
		size = 4, gtype = GL_UNSIGNED_BYTE, norm = GL_TRUE;
		break;
	case D3DDECLTYPE_SHORT2N:
		size = 2, gtype = GL_SHORT, norm = GL_TRUE;
		break;
	case D3DDECLTYPE_SHORT4N:
		size = 4, gtype = GL_SHORT, norm = GL_TRUE;
		break;
	case D3DDECLTYPE_USHORT2N:
		size = 2, gtype = GL_UNSIGNED_SHORT, norm = GL_TRUE;
		break;
	case D3DDECLTYPE_USHORT4N:
		size = 4, gtype = GL_UNSIGNED_SHORT, norm = GL_TRUE;
		break;
	case D3DDECLTYPE_UDEC3:
		// GL takes packed 10-10-10-2 data only with size 4. The _REV form has x in the lowest ten
		// bits, as D3D does.
		size = 4, gtype = GL_UNSIGNED_INT_2_10_10_10_REV;
		break;
	case D3DDECLTYPE_DEC3N:
		size = 4, gtype = GL_INT_2_10_10_10_REV, norm = GL_TRUE;
		break;
	case D3DDECLTYPE_FLOAT16_2:
		size = 2, gtype = GL_HALF_FLOAT;
		break;
	default:
		// FLOAT16_4 is handled here, together with any type not listed.
		size = 4, gtype = GL_HALF_FLOAT;
		break;
	}
}

// Makes GL ready for one draw. upBuffer 0 means the vertices come from the bound streams;
// otherwise they come from that buffer at upOffset and upStride. The draws below pass base 0 and
// give the first vertex to the GL call instead, so attribute pointers can stay the same between
// draws.
HRESULT Device::PrepareDraw(GLenum mode, UINT base, GLuint upBuffer, UINT upOffset, UINT upStride)
{
	VertexDecl *decl = m_s.decl;
	if (!decl)
		D3D9_FAIL(D3DERR_INVALIDCALL, "Draw: no vertex declaration or FVF set\n");
	ApplyFramebuffer();
	if (m_glDirty)
		ApplyRenderStates();
	// One shader of either kind is enough to take the ShaderProgram path; the fixed-function path
	// needs both to be unset.
	Program *p = (m_s.vs || m_s.ps) ? ShaderProgram(decl, mode) : FfpProgram(decl, mode);
	if (!p || !p->prog)
		D3D9_FAIL(D3DERR_DRIVERINTERNALERROR, "Draw: no program for the current state\n");
	if (m_curProg != p) {
		glUseProgram(p->prog);
		m_curProg = p;
	}
	// Both uploads can apply to one program, when a shader is paired with a fixed-function half.
	// They follow glUseProgram because uniforms go to the program in use.
	if (p->ffVs || p->ffPs)
		SetFfpUniforms(p, decl);
	if (p->vs || p->ps)
		UploadShaderConstants(p);
	ApplySamplers(p);
	uint32_t mask = 0;
	for (const D3DVERTEXELEMENT9 &e : decl->m_el) {
		int slot = AttribSlot(e.Usage, e.UsageIndex);
		// Skips elements without an attribute slot, and a second element for a slot already
		// filled: the first one in the declaration wins.
		if (slot < 0 || (mask & (1u << slot)))
			continue;
		GLuint buf;
		size_t off;
		UINT stride;
		if (upBuffer) {
			// UP data is a single stream, so elements of other streams get no array and read the
			// constant attribute value.
			if (e.Stream != 0)
				continue;
			buf = upBuffer;
			stride = upStride;
			off = upOffset + (size_t)base * stride + e.Offset;
		} else {
			VertexBuffer *vb = m_s.streams[e.Stream];
			if (!vb)
				D3D9_FAIL(D3DERR_INVALIDCALL, "Draw: stream %u has no vertex buffer\n", e.Stream);
			buf = vb->m_buf.Gl();
			stride = m_s.streamStride[e.Stream];
			// With stream offset 64, stride 32, base 0 and element offset 12 this is byte 76 after
			// the buffer's own GlOffset.
			off = vb->m_buf.GlOffset() + m_s.streamOffset[e.Stream] + (size_t)base * stride + e.Offset;
		}
		AttribSource src;
		src.buf = buf;
		src.offset = off;
		src.stride = stride;
		AttribFormat(e.Type, src.size, src.type, src.norm);
		AttribSource &was = m_attribSrc[slot];
		if (was.buf != src.buf || was.offset != src.offset || was.stride != src.stride || was.size != src.size ||
		    was.type != src.type || was.norm != src.norm) {
			// glVertexAttribPointer records the buffer bound to GL_ARRAY_BUFFER at the time of the
			// call, so the bind must come directly before it.
			glBindBuffer(GL_ARRAY_BUFFER, buf);
			glVertexAttribPointer(slot, src.size, src.type, src.norm, stride, (const void *)off);
			was = src;
		}
		mask |= 1u << slot;
	}
	// The exclusive or leaves just the slots that differ: going from 0011 to 1011 gives 1000, and
	// only slot 3 is switched.
	uint32_t change = mask ^ m_attribMask;
	for (int i = 0; i < 16; ++i)
		if (change & (1u << i)) {
			if (mask & (1u << i))
				glEnableVertexAttribArray(i);
			else
				glDisableVertexAttribArray(i);
		}
	m_attribMask = mask;
	// Missing inputs read as the platform's defaults: colour white, others (0, 0, 0, 1).
	if (mask & (1u << 3)) {
		// Slot 3 is the colour. After a draw that reads it from an array the constant value is
		// taken as unknown, so white is sent again before the next draw without colours.
		m_colourWhite = false;
	} else if (!m_colourWhite) {
		glVertexAttrib4f(3, 1.f, 1.f, 1.f, 1.f);
		m_colourWhite = true;
	}
	return D3D_OK;
}

// Translates the primitive type and turns a primitive count into a vertex count, or an index count
// for indexed draws: 10 triangles need 30 as a list and 12 as a strip or fan. On false the outputs
// are left unset.
static bool Mode(D3DPRIMITIVETYPE t, UINT count, GLenum &mode, UINT &verts)
{
	switch (t) {
	case D3DPT_POINTLIST:
		mode = GL_POINTS, verts = count;
		return true;
	case D3DPT_LINELIST:
		mode = GL_LINES, verts = count * 2;
		return true;
	case D3DPT_LINESTRIP:
		mode = GL_LINE_STRIP, verts = count + 1;
		return true;
	case D3DPT_TRIANGLELIST:
		mode = GL_TRIANGLES, verts = count * 3;
		return true;
	case D3DPT_TRIANGLESTRIP:
		mode = GL_TRIANGLE_STRIP, verts = count + 2;
		return true;
	case D3DPT_TRIANGLEFAN:
		mode = GL_TRIANGLE_FAN, verts = count + 2;
		return true;
	default:
		return false;
	}
}

// True when vertices [first, first + n) of every stream the declaration reads lie inside its
// vertex buffer: GL would read past the end of the store otherwise.
static bool StreamsHold(const StateMirror &s, const VertexDecl *decl, size_t first, size_t n)
{
	for (const D3DVERTEXELEMENT9 &e : decl->m_el) {
		// A stream without a buffer is passed over here; PrepareDraw rejects it if the draw needs
		// it. Elements without an attribute slot are not read at all.
		const VertexBuffer *vb = e.Stream < D3D9_MAX_STREAMS ? s.streams[e.Stream] : nullptr;
		if (!vb || AttribSlot(e.Usage, e.UsageIndex) < 0)
			continue;
		// Measures to the end of the last element, not of the last stride: 3 vertices of stride 32
		// with a 12-byte element at offset 12 need 2 * 32 + 12 + 12 = 88 bytes, not 96. n must be
		// at least 1, so callers return on an empty draw first.
		size_t end = s.streamOffset[e.Stream] + (first + n - 1) * s.streamStride[e.Stream] + e.Offset +
		             (size_t)D3D9_DeclTypeSize(e.Type);
		if (end > vb->m_buf.m_size)
			return false;
	}
	return true;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count)
{
	GLenum mode;
	UINT verts;
	if (!Mode(type, count, mode, verts))
		D3D9_FAIL(D3DERR_INVALIDCALL, "DrawPrimitive: primitive type %u\n", (unsigned)type);
	if (count == 0)
		return D3D_OK;
	if (m_s.decl && !StreamsHold(m_s, m_s.decl, start, verts))
		D3D9_FAIL(D3DERR_INVALIDCALL, "DrawPrimitive: vertices %u to %u past the end of a vertex buffer\n",
		          start, start + verts - 1);
	// Counts the draws asked for, while m_glDraws counts GL calls made; a draw taken by JoinRun
	// raises only the first.
	++m_drawCalls;
	if (const VertexBuffer *vb = m_s.streams[0]) {
		const UINT stride = m_s.streamStride[0];
		const size_t from = m_s.streamOffset[0] + (size_t)start * stride;
		// The tests guard the arguments that follow: a zero stride would divide by zero, and a
		// start past the end would wrap the unsigned subtraction. The quotient is the number of
		// whole vertices left: 1000 bytes, start 200, stride 32 gives 25.
		if (stride && from < vb->m_buf.m_size &&
		    JoinRun(type, count, vb->m_buf.m_cpu + from, stride, (vb->m_buf.m_size - from) / stride,
		            nullptr, 0))
			return D3D_OK;
	}
	// JoinRun declined this draw, but may have taken earlier ones, so FlushRun comes before any
	// state is prepared for this one.
	FlushRun();
	HRESULT hr = PrepareDraw(mode, 0, 0, 0, 0);
	if (FAILED(hr))
		return hr;
	glDrawArrays(mode, start, verts);
	++m_glDraws;
	return D3D_OK;
}

// The unnamed arguments, the vertex range hints, are not used. verts is here the number of indices
// to read.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT BaseVertexIndex, UINT, UINT, UINT startIndex,
                                     UINT count)
{
	GLenum mode;
	UINT verts;
	if (!Mode(type, count, mode, verts))
		D3D9_FAIL(D3DERR_INVALIDCALL, "DrawIndexedPrimitive: primitive type %u\n", (unsigned)type);
	if (!m_s.indices)
		D3D9_FAIL(D3DERR_INVALIDCALL, "DrawIndexedPrimitive: no index buffer set\n");
	if (count == 0)
		return D3D_OK;
	IndexBuffer *ib = m_s.indices;
	UINT isize = ib->m_fmt == D3DFMT_INDEX32 ? 4 : 2;
	if ((size_t)(startIndex + verts) * isize > ib->m_buf.m_size)
		D3D9_FAIL(D3DERR_INVALIDCALL, "DrawIndexedPrimitive: indices past the end of the buffer\n");
	++m_drawCalls;
	if (const VertexBuffer *vb = m_s.streams[0]) {
		// Index 0 names the vertex BaseVertexIndex strides into the stream.
		const UINT stride = m_s.streamStride[0];
		// Signed 64-bit, because BaseVertexIndex may be negative: -10 at stride 32 with a stream
		// offset of 640 gives 320, which is valid. A negative sum skips JoinRun.
		const long long from = (long long)m_s.streamOffset[0] + (long long)BaseVertexIndex * stride;
		if (stride && from >= 0 && from < (long long)vb->m_buf.m_size &&
		    JoinRun(type, count, vb->m_buf.m_cpu + from, stride,
		            (vb->m_buf.m_size - (size_t)from) / stride,
		            ib->m_buf.m_cpu + (size_t)startIndex * isize, isize))
			return D3D_OK;
	}
	FlushRun();
	HRESULT hr = PrepareDraw(mode, 0, 0, 0, 0);
	if (FAILED(hr))
		return hr;
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->m_buf.Gl());
	// GL adds BaseVertexIndex to each index as it fetches, so neither the indices nor the
	// attribute pointers need changing.
	glDrawElementsBaseVertex(mode, verts, isize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
	                         (const void *)(ib->m_buf.GlOffset() + (size_t)startIndex * isize), BaseVertexIndex);
	++m_glDraws;
	return D3D_OK;
}

// The size of a ring's store, and how many stores a ring may hold before it waits for the oldest.
static const UINT kStoreSize = 4u << 20;
// Eight stores of 4 MiB keep a ring at 32 MiB, unless single writes larger than a store have made
// some of them grow.
static const size_t kMaxStores = 8;

// A timeout of 0 makes this a poll that returns at once. A failed wait counts as not passed.
bool FencePassed(GLsync s)
{
	const GLenum r = glClientWaitSync(s, 0, 0);
	return r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED;
}

// Waits at most ten slices of 0.5 s, 5 s in all. The first wait also flushes, as a fence still
// queued on this side might never signal. On a timeout or an error glFinish takes over, so the
// work is complete on return either way.
void WaitFence(GLsync s)
{
	static const GLuint64 kSliceNs = 500000000; // 0.5 s
	static const int kSlices = 10;
	for (int i = 0; i < kSlices; ++i) {
		const GLenum r = glClientWaitSync(s, i == 0 ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, kSliceNs);
		if (r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED)
			return;
		if (r != GL_TIMEOUT_EXPIRED)
			break;
	}
	glFinish();
}

// GAP: UP draws have no buffer on the platform side. The ring is written unsynchronised; the
// fence of a full store tells when the draws that read it are done.
UINT Device::StreamRing::Write(const void *data, UINT bytes, UINT align, GLuint &buf)
{
	// Rounds up by division because align can be a vertex stride, which need not be a power of
	// two: position 100 with align 24 gives 120.
	UINT at = (UINT)(((size_t)pos + align - 1) / align * align);
	if (stores.empty() || (size_t)at + bytes > stores[cur].size) {
		// The draws that read this store have been issued by now, so one fence at this point
		// covers them all.
		if (!stores.empty())
			stores[cur].done = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
		// The store after the current one is the oldest; it is free once its fence has passed.
		size_t next = stores.empty() ? 0 : (cur + 1) % stores.size();
		// With a single store the next one is the current one, which was fenced only a moment ago,
		// so it is not reused and a second store is added.
		bool reuse = !stores.empty() && next != cur && stores[next].done && FencePassed(stores[next].done);
		if (!reuse && !stores.empty() && next != cur && stores.size() >= kMaxStores) {
			// As many stores in flight as the ring keeps: wait for the oldest (for everything when
			// its fence could not be made).
			if (stores[next].done)
				WaitFence(stores[next].done);
			else
				glFinish();
			reuse = true;
		}
		if (!reuse) {
			// Inserting right after the current store keeps the ring in order of age. With A, B,
			// C, current B and C still busy, the new D gives A, B, D, C: D becomes current and C,
			// the oldest, is again next.
			next = stores.empty() ? 0 : cur + 1;
			stores.insert(stores.begin() + (ptrdiff_t)next, Store());
		}
		Store &s = stores[next];
		if (s.done) {
			glDeleteSync(s.done);
			s.done = nullptr;
		}
		if (!s.buf)
			glGenBuffers(1, &s.buf);
		glBindBuffer(target, s.buf);
		// Covers a new store, which has no size yet, and a reused one too small for this write; a
		// write above 4 MiB gets a store of its exact size.
		if (s.size < bytes || s.size == 0) {
			s.size = std::max(kStoreSize, bytes);
			glBufferData(target, s.size, nullptr, GL_STREAM_DRAW);
		}
		cur = next;
		at = 0;
	}
	buf = stores[cur].buf;
	// Binds again because the branch above is skipped while the data still fits the current store.
	glBindBuffer(target, buf);
	// Leaving out synchronisation is sound because the range is either beyond everything written
	// to this store so far or in a store whose draws have finished.
	void *dst = glMapBufferRange(target, at, bytes,
	                             GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
	if (dst) {
		memcpy(dst, data, bytes);
		glUnmapBuffer(target);
	} else {
		// If mapping fails, the data goes through glBufferSubData, where GL itself orders the
		// write against earlier draws.
		glBufferSubData(target, at, bytes, data);
	}
	pos = at + bytes;
	return at;
}

// Puts the ring back to its empty state, so a later Write starts again with a new store. The GL
// context must still be current.
void Device::StreamRing::Release()
{
	for (Store &s : stores) {
		if (s.done)
			glDeleteSync(s.done);
		if (s.buf)
			glDeleteBuffers(1, &s.buf);
	}
	stores.clear();
	cur = 0;
	pos = 0;
}

HRESULT Device::StreamDraw(GLenum mode, UINT n, const void *idx, UINT isize, const void *verts, UINT vbytes,
                           UINT stride)
{
	// The vertices land on a whole vertex of the ring, so the attribute pointers stay the same
	// from one draw to the next and the draw starts at that vertex.
	GLuint vbo = 0, ibo = 0;
	UINT voff = m_upVerts.Write(verts, vbytes, stride, vbo);
	HRESULT hr = PrepareDraw(mode, 0, vbo, 0, stride);
	if (FAILED(hr))
		return hr;
	// Exact, since the ring aligned the write to the stride: offset 960 at stride 32 is vertex 30.
	// For an indexed draw the same number is added to each index.
	GLint first = (GLint)(voff / stride);
	if (idx) {
		// Write leaves its buffer bound, so the draw below reads its indices from there. An
		// alignment of 4 suits both 16-bit and 32-bit indices.
		UINT ioff = m_upIndices.Write(idx, n * isize, 4, ibo);
		glDrawElementsBaseVertex(mode, n, isize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
		                         (const void *)(size_t)ioff, first);
	} else {
		glDrawArrays(mode, first, n);
	}
	++m_glDraws;
	return D3D_OK;
}

// Common path of both UP draws; idx is null for the plain one. The data is either taken by JoinRun
// or streamed and drawn at once.
HRESULT Device::DrawUP(D3DPRIMITIVETYPE type, UINT count, const void *idx, D3DFORMAT ifmt, UINT minIndex,
                       UINT numVerts, const void *verts, UINT stride)
{
	GLenum mode;
	UINT n;
	if (!Mode(type, count, mode, n) || !verts || stride == 0)
		D3D9_FAIL(D3DERR_INVALIDCALL, "Draw*UP: primitive type %u, data or stride missing\n", (unsigned)type);
	if (count == 0)
		return D3D_OK;
	++m_drawCalls;
	UINT isize = ifmt == D3DFMT_INDEX32 ? 4 : 2;
	HRESULT hr = D3D_OK;
	if (!JoinRun(type, count, (const uint8_t *)verts, stride, idx ? (size_t)minIndex + numVerts : n, idx, isize)) {
		FlushRun();
		// Indices count from the start of the caller's array, so the copy starts at vertex 0 and
		// not at minIndex: minIndex 10, numVerts 20 and stride 32 copy 960 bytes.
		UINT vbytes = idx ? (minIndex + numVerts) * stride : n * stride;
		hr = StreamDraw(mode, n, idx, isize, verts, vbytes, stride);
	}
	// As on the platform: an UP draw leaves stream 0 and the indices unset.
	++m_sourceEpoch;
	// Runs whether the draw was joined, streamed or failed; only the early returns above leave the
	// bindings as they were. Offset and stride are cleared along with the buffer.
	BindPtr(m_s.streams[0], (VertexBuffer *)nullptr);
	m_s.streamOffset[0] = m_s.streamStride[0] = 0;
	if (idx)
		BindPtr(m_s.indices, (IndexBuffer *)nullptr);
	return hr;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void *data, UINT stride)
{
	return DrawUP(type, count, nullptr, D3DFMT_UNKNOWN, 0, 0, data, stride);
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT MinVertexIndex, UINT NumVertices,
                                       UINT count, const void *pIndexData, D3DFORMAT IndexDataFormat,
                                       const void *data, UINT stride)
{
	// The format is checked here because DrawUP takes anything but INDEX32 as 16-bit, and a null
	// index pointer would make it draw without indices.
	if (!pIndexData || (IndexDataFormat != D3DFMT_INDEX16 && IndexDataFormat != D3DFMT_INDEX32))
		D3D9_FAIL(D3DERR_INVALIDCALL, "DrawIndexedPrimitiveUP: index data or format missing\n");
	return DrawUP(type, count, pIndexData, IndexDataFormat, MinVertexIndex, NumVertices, data, stride);
}

} // namespace d3d9gl
