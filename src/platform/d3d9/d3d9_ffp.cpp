// d3d9_ffp.cpp: GLSL 3.30 for Direct3D 9's fixed-function pipeline, generated per state key.
// Platform layer (d3d9). Vertex side: transforms, pre-transformed vertices, lighting with the
// Direct3D formulas (camera space), texture-coordinate generation and transforms, vertex fog.
// Fragment side: the texture-stage combiner, specular add, table fog, alpha test. Outputs follow
// the varying contract (v_COLOR0/1, v_TEXCOORD0-7, v_FOG), so a pixel shader can link with it.
#include "platform/d3d9/d3d9_local.h"

#include <cstdio>
#include <regex>
#include <sstream>

namespace d3d9gl {

// Key layout (words):
//  0: flags  1: fog/alpha/material sources  2: light types (2 bits each)
//  3..18: two words per stage (ops and args)  19..22: texture info per stage (16 bits each)
enum
{
	K_RHW = 1 << 0,
	K_NORMAL = 1 << 1,
	K_COLOR0 = 1 << 2,
	K_COLOR1 = 1 << 3,
	K_LIGHTING = 1 << 4,
	K_SPECULAR = 1 << 5,
	K_LOCALVIEWER = 1 << 6,
	K_NORMALIZE = 1 << 7,
	K_FOG = 1 << 8,
	K_RANGEFOG = 1 << 9,
	K_COLORVERTEX = 1 << 10,
	K_ALPHATEST = 1 << 11,
	K_NOCLIPCONTROL = 1 << 12,
	K_VSONLY = 1 << 13,
	K_FOGZ = 1 << 14,
	K_FLAT = 1 << 15,
};

FfpKey MakeFfpKey(const StateMirror &s, const VertexDecl *decl, bool needVs, bool needPs)
{
	FfpKey k;
	memset(&k, 0, sizeof k);
	uint32_t f = 0;
	if (decl->m_rhw)
		f |= K_RHW;
	if (decl->m_normal)
		f |= K_NORMAL;
	if (decl->m_color0)
		f |= K_COLOR0;
	if (decl->m_color1)
		f |= K_COLOR1;
	if (s.rs[D3DRS_LIGHTING] && !decl->m_rhw)
		f |= K_LIGHTING;
	if (s.rs[D3DRS_SPECULARENABLE])
		f |= K_SPECULAR;
	if (s.rs[D3DRS_LOCALVIEWER])
		f |= K_LOCALVIEWER;
	if (s.rs[D3DRS_NORMALIZENORMALS])
		f |= K_NORMALIZE;
	if (s.rs[D3DRS_FOGENABLE])
		f |= K_FOG;
	if (s.rs[D3DRS_RANGEFOGENABLE])
		f |= K_RANGEFOG;
	if (s.rs[D3DRS_COLORVERTEX])
		f |= K_COLORVERTEX;
	if (s.rs[D3DRS_ALPHATESTENABLE] && needPs)
		f |= K_ALPHATEST;
	if (!needPs)
		f |= K_VSONLY;
	// Flat shading: both colours of a triangle are those of its first vertex (the device sets
	// GL's provoking vertex to match). Only where both stages are ours, as GLSL 3.30 wants the
	// qualifiers of the two sides to agree.
	if (s.rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT && needPs && needVs)
		f |= K_FLAT;
	// Table fog reads the depth buffer's z when the projection is not W-friendly (an orthographic
	// one, w always 1), and the camera-space depth w otherwise, as Direct3D does.
	const D3DMATRIX &P = s.proj;
	if ((f & K_FOG) && s.rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE && P._14 == 0.f && P._24 == 0.f &&
	    P._34 == 0.f && P._44 == 1.f)
		f |= K_FOGZ;
	k.words[0] = f;
	k.words[1] = (s.rs[D3DRS_FOGTABLEMODE] & 3) | (s.rs[D3DRS_FOGVERTEXMODE] & 3) << 2 |
	             (s.rs[D3DRS_ALPHAFUNC] & 15) << 4 | (s.rs[D3DRS_DIFFUSEMATERIALSOURCE] & 3) << 8 |
	             (s.rs[D3DRS_SPECULARMATERIALSOURCE] & 3) << 10 |
	             (s.rs[D3DRS_AMBIENTMATERIALSOURCE] & 3) << 12 |
	             (s.rs[D3DRS_EMISSIVEMATERIALSOURCE] & 3) << 14;
	if (f & K_LIGHTING)
		for (int i = 0; i < D3D9_MAX_LIGHTS; ++i)
			if (s.lightOn[i])
				k.words[2] |= (s.lights[i].Type & 3) << (i * 2);
	for (int i = 0; i < D3D9_MAX_STAGES; ++i) {
		const DWORD *t = s.tss[i];
		DWORD cop = t[D3DTSS_COLOROP];
		if (!needPs || cop == D3DTOP_DISABLE || cop > D3DTOP_LERP)
			break;
		DWORD aop = t[D3DTSS_ALPHAOP] > D3DTOP_LERP ? D3DTOP_DISABLE : t[D3DTSS_ALPHAOP];
		k.words[3 + i * 2] = cop | aop << 5 | (t[D3DTSS_COLORARG1] & 63) << 10 |
		                     (t[D3DTSS_COLORARG2] & 63) << 16 | (t[D3DTSS_COLORARG0] & 63) << 22;
		k.words[4 + i * 2] = (t[D3DTSS_ALPHAARG1] & 63) | (t[D3DTSS_ALPHAARG2] & 63) << 6 |
		                     (t[D3DTSS_ALPHAARG0] & 63) << 12 | (t[D3DTSS_RESULTARG] & 63) << 18;
	}
	for (int i = 0; i < D3D9_MAX_STAGES; ++i) {
		const DWORD *t = s.tss[i];
		uint32_t tci = t[D3DTSS_TEXCOORDINDEX];
		uint32_t info = (tci & 7) | ((tci >> 16) & 7) << 3 | (t[D3DTSS_TEXTURETRANSFORMFLAGS] & 7) << 6 |
		                ((t[D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED) ? 1u : 0u) << 9;
		Texture *tex = s.textures[i];
		info |= (tex ? (tex->m_cube ? 2u : 1u) : 0u) << 10;
		info |= (uint32_t)decl->m_texSize[tci & 7] << 12;
		k.words[19 + i / 2] |= info << ((i & 1) * 16);
	}
	return k;
}

static uint32_t TexInfo(const FfpKey &k, int i)
{
	return (k.words[19 + i / 2] >> ((i & 1) * 16)) & 0xffff;
}

std::string FfpVertexSource(const FfpKey &k)
{
	uint32_t f = k.words[0];
	std::ostringstream o;
	o << "#version 330\n"
	     "layout(location = 0) in vec4 a_POSITION;\n"
	     "layout(location = 2) in vec3 a_NORMAL;\n"
	     "layout(location = 3) in vec4 a_COLOR0;\n"
	     "layout(location = 4) in vec4 a_COLOR1;\n";
	for (int i = 0; i < 8; ++i)
		o << "layout(location = " << 8 + i << ") in vec4 a_TEXCOORD" << i << ";\n";
	o << "uniform mat4 u_wv, u_proj, u_tex[8];\n"
	     "uniform vec4 u_vp, u_depth, u_halfPixel;\n"
	     "uniform vec4 u_matDiffuse, u_matAmbient, u_matSpecular, u_matEmissive, u_globalAmbient;\n"
	     "uniform float u_matPower;\n"
	     "uniform vec4 u_fog;\n" // start, end, density, unused
	     "uniform vec4 u_lDiffuse[8], u_lSpecular[8], u_lAmbient[8], u_lPos[8], u_lDir[8], u_lAtt[8], "
	     "u_lSpot[8];\n"
	     "out vec4 v_FOG;\n"
	  << ((f & K_FLAT) ? "flat " : "") << "out vec4 v_COLOR0, v_COLOR1;\n";
	for (int i = 0; i < 8; ++i)
		o << "out vec4 v_TEXCOORD" << i << ";\n";
	o << "void main() {\n"
	     "  vec4 col0 = "
	  << ((f & K_COLOR0) ? "a_COLOR0" : "vec4(1.0)")
	  << ";\n"
	     "  vec4 col1 = "
	  << ((f & K_COLOR1) ? "a_COLOR1" : "vec4(0.0)")
	  << ";\n"
	     "  vec3 n = vec3(0.0);\n"
	     "  vec4 vpos;\n";
	if (f & K_RHW) {
		// GAP: pre-transformed vertices are in pixels with centres on integers (D3D9); GL's
		// centres are at +0.5 (u_halfPixel.zw, see SetFfpUniforms for the fill rule), and the
		// viewport transform GL applies is undone here.
		o << "  float w = a_POSITION.w != 0.0 ? 1.0 / a_POSITION.w : 1.0;\n"
		     "  vec2 ndc = vec2((a_POSITION.x + u_halfPixel.z - u_vp.x) / u_vp.z * 2.0 - 1.0,\n"
		     "                  1.0 - (a_POSITION.y + u_halfPixel.w - u_vp.y) / u_vp.w * 2.0);\n"
		     "  float z = (a_POSITION.z - u_depth.x) / max(u_depth.y - u_depth.x, 1e-7);\n"
		     "  gl_Position = vec4(ndc * w, z * w, w);\n"
		     "  vpos = vec4(0.0, 0.0, w, 1.0);\n";
	} else {
		o << "  vpos = u_wv * vec4(a_POSITION.xyz, 1.0);\n"
		     "  gl_Position = u_proj * vpos;\n"
		     // GAP: D3D9 puts pixel centres on integer coordinates: shift by half a pixel.
		     "  gl_Position.xy += u_halfPixel.xy * gl_Position.w;\n"
		     "  n = mat3(u_wv) * a_NORMAL;\n"; // uniform scale assumed unless NORMALIZENORMALS
		if (f & K_NORMALIZE)
			o << "  if (dot(n, n) > 0.0) n = normalize(n);\n";
	}
	if (f & K_LIGHTING) {
		uint32_t src = k.words[1];
		auto source = [&](int shift, const char *mat) {
			int s = (src >> shift) & 3;
			if ((f & K_COLORVERTEX) && s == D3DMCS_COLOR1 && (f & K_COLOR0))
				return std::string("a_COLOR0");
			if ((f & K_COLORVERTEX) && s == D3DMCS_COLOR2 && (f & K_COLOR1))
				return std::string("a_COLOR1");
			return std::string(mat);
		};
		o << "  vec4 md = " << source(8, "u_matDiffuse") << ";\n"
		  << "  vec4 ms = " << source(10, "u_matSpecular") << ";\n"
		  << "  vec4 ma = " << source(12, "u_matAmbient") << ";\n"
		  << "  vec4 me = " << source(14, "u_matEmissive") << ";\n"
		  << "  vec3 amb = u_globalAmbient.rgb, dif = vec3(0.0), spe = vec3(0.0);\n"
		  << "  vec3 V = " << ((f & K_LOCALVIEWER) ? "normalize(-vpos.xyz)" : "vec3(0.0, 0.0, -1.0)")
		  << ";\n";
		for (int i = 0; i < D3D9_MAX_LIGHTS; ++i) {
			int type = (k.words[2] >> (i * 2)) & 3;
			if (!type)
				continue;
			std::string I = std::to_string(i);
			o << "  {\n    vec3 L; float att = 1.0;\n";
			if (type == D3DLIGHT_DIRECTIONAL) {
				o << "    L = -u_lDir[" << I << "].xyz;\n";
			} else {
				o << "    vec3 d = u_lPos[" << I << "].xyz - vpos.xyz;\n"
				  << "    float dist = length(d);\n"
				  << "    L = dist > 0.0 ? d / dist : vec3(0.0);\n"
				  << "    att = dist > u_lPos[" << I << "].w ? 0.0 : 1.0 / max(u_lAtt[" << I
				  << "].x + u_lAtt[" << I << "].y * dist + u_lAtt[" << I << "].z * dist * dist, 1e-7);\n";
				if (type == D3DLIGHT_SPOT)
					o << "    float rho = dot(normalize(u_lDir[" << I << "].xyz), -L);\n"
					  << "    vec4 sp = u_lSpot[" << I << "];\n" // cos(theta/2), cos(phi/2), falloff
					  << "    att *= rho > sp.x ? 1.0 : rho <= sp.y ? 0.0 : pow(max((rho - sp.y) / max(sp.x "
					     "- sp.y, "
					     "1e-7), 0.0), sp.z);\n";
			}
			o << "    amb += u_lAmbient[" << I << "].rgb * att;\n"
			  << "    float nl = max(dot(n, L), 0.0);\n"
			  << "    dif += u_lDiffuse[" << I << "].rgb * nl * att;\n";
			if (f & K_SPECULAR)
				o << "    if (nl > 0.0 && u_matPower > 0.0) spe += u_lSpecular[" << I
				  << "].rgb * pow(max(dot(n, normalize(L + V)), 0.0), u_matPower) * att;\n";
			o << "  }\n";
		}
		o << "  col0 = vec4(clamp(me.rgb + ma.rgb * amb + md.rgb * dif, 0.0, 1.0), md.a);\n"
		  << "  col1 = vec4(clamp(ms.rgb * spe, 0.0, 1.0), ms.a);\n";
	}
	o << "  v_COLOR0 = col0;\n  v_COLOR1 = col1;\n";
	// Vertex fog: the fog factor per vertex from the camera-space depth, or the distance with
	// range fog; with no vertex mode, or for pre-transformed vertices, the specular alpha carries
	// it (the application computed it). Table fog reads the depth alone (v_FOG.y), never the range.
	int table = k.words[1] & 3, vmode = (k.words[1] >> 2) & 3;
	if (f & K_RHW)
		vmode = D3DFOG_NONE;
	o << "  float fd = " << ((f & K_RANGEFOG) ? "length(vpos.xyz)" : "abs(vpos.z)") << ";\n";
	o << "  v_FOG = vec4(1.0, abs(vpos.z), 0.0, 0.0);\n";
	if ((f & K_FOG) && table == D3DFOG_NONE) {
		if (vmode == D3DFOG_LINEAR)
			o << "  v_FOG.x = (u_fog.y - fd) / (u_fog.y - u_fog.x);\n";
		else if (vmode == D3DFOG_EXP)
			o << "  v_FOG.x = exp(-u_fog.z * fd);\n";
		else if (vmode == D3DFOG_EXP2)
			o << "  v_FOG.x = exp(-(u_fog.z * fd) * (u_fog.z * fd));\n";
		else
			o << "  v_FOG.x = col1.a;\n";
		o << "  v_FOG.x = clamp(v_FOG.x, 0.0, 1.0);\n";
	}
	// Texture coordinates per stage: source set or generated, then the texture transform.
	for (int i = 0; i < 8; ++i) {
		uint32_t info = TexInfo(k, i);
		int idx = info & 7, gen = (info >> 3) & 7, count = (info >> 6) & 7, size = (info >> 12) & 7;
		std::string src;
		int comps = size ? size : 2;
		if (gen == 1)
			src = "vec4(n, 1.0)", comps = 3;
		else if (gen == 2)
			src = "vec4(vpos.xyz, 1.0)", comps = 3;
		else if (gen == 3) {
			// The eye direction: towards the vertex, or +z everywhere for a distant viewer.
			const char *eye = (f & K_LOCALVIEWER) ? "normalize(vpos.xyz)" : "vec3(0.0, 0.0, 1.0)";
			src = std::string("vec4(reflect(") + eye + ", normalize(n)), 1.0)", comps = 3;
		} else
			src = "a_TEXCOORD" + std::to_string(idx);
		o << "  {\n    vec4 tc = " << src << ";\n";
		if (count && !(f & K_RHW)) {
			// GAP: Direct3D pads an n-component coordinate with 1 then 0 before the texture
			// transform, so row n of the matrix translates.
			if (comps == 1)
				o << "    tc = vec4(tc.x, 1.0, 0.0, 0.0);\n";
			else if (comps == 2)
				o << "    tc = vec4(tc.xy, 1.0, 0.0);\n";
			else if (comps == 3)
				o << "    tc = vec4(tc.xyz, 1.0);\n";
			o << "    tc = u_tex[" << i << "] * tc;\n";
		}
		o << "    v_TEXCOORD" << i << " = tc;\n  }\n";
	}
	if (f & K_NOCLIPCONTROL)
		o << "  gl_Position.y = -gl_Position.y;\n  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n";
	o << "}\n";
	return o.str();
}

static std::string Arg(uint32_t a, int stage, bool alpha)
{
	std::string v;
	switch (a & D3DTA_SELECTMASK) {
	case D3DTA_DIFFUSE:
		v = "v_COLOR0";
		break;
	case D3DTA_CURRENT:
		v = "cur";
		break;
	case D3DTA_TEXTURE:
		v = "t" + std::to_string(stage);
		break;
	case D3DTA_TFACTOR:
		v = "u_tfactor";
		break;
	case D3DTA_SPECULAR:
		v = "v_COLOR1";
		break;
	case D3DTA_TEMP:
		v = "tmp";
		break;
	case D3DTA_CONSTANT:
		v = "u_const[" + std::to_string(stage) + "]";
		break;
	default:
		v = "vec4(0.0)";
	}
	if (a & D3DTA_COMPLEMENT)
		v = "(vec4(1.0) - " + v + ")";
	if ((a & D3DTA_ALPHAREPLICATE) || alpha)
		v = "vec4(" + v + ".a)";
	return v;
}

static std::string Op(uint32_t op, const std::string &a0, const std::string &a1, const std::string &a2,
                      int stage)
{
	std::string t = "t" + std::to_string(stage);
	switch (op) {
	case D3DTOP_SELECTARG1:
		return a1;
	case D3DTOP_SELECTARG2:
		return a2;
	case D3DTOP_MODULATE:
		return a1 + " * " + a2;
	case D3DTOP_MODULATE2X:
		return "2.0 * " + a1 + " * " + a2;
	case D3DTOP_MODULATE4X:
		return "4.0 * " + a1 + " * " + a2;
	case D3DTOP_ADD:
		return a1 + " + " + a2;
	case D3DTOP_ADDSIGNED:
		return a1 + " + " + a2 + " - vec4(0.5)";
	case D3DTOP_ADDSIGNED2X:
		return "2.0 * (" + a1 + " + " + a2 + " - vec4(0.5))";
	case D3DTOP_SUBTRACT:
		return a1 + " - " + a2;
	case D3DTOP_ADDSMOOTH:
		return a1 + " + " + a2 + " - " + a1 + " * " + a2;
	case D3DTOP_BLENDDIFFUSEALPHA:
		return "mix(" + a2 + ", " + a1 + ", v_COLOR0.a)";
	case D3DTOP_BLENDTEXTUREALPHA:
		return "mix(" + a2 + ", " + a1 + ", " + t + ".a)";
	case D3DTOP_BLENDFACTORALPHA:
		return "mix(" + a2 + ", " + a1 + ", u_tfactor.a)";
	case D3DTOP_BLENDTEXTUREALPHAPM:
		return a1 + " + " + a2 + " * (1.0 - " + t + ".a)";
	case D3DTOP_BLENDCURRENTALPHA:
		return "mix(" + a2 + ", " + a1 + ", cur.a)";
	case D3DTOP_PREMODULATE:
		return a1;
	case D3DTOP_MODULATEALPHA_ADDCOLOR:
		return "vec4(" + a1 + ".rgb + " + a1 + ".a * " + a2 + ".rgb, 1.0)";
	case D3DTOP_MODULATECOLOR_ADDALPHA:
		return "vec4(" + a1 + ".rgb * " + a2 + ".rgb + " + a1 + ".a, 1.0)";
	case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
		return "vec4((1.0 - " + a1 + ".a) * " + a2 + ".rgb + " + a1 + ".rgb, 1.0)";
	case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
		return "vec4((vec3(1.0) - " + a1 + ".rgb) * " + a2 + ".rgb + " + a1 + ".a, 1.0)";
	case D3DTOP_DOTPRODUCT3:
		return "vec4(dot(" + a1 + ".rgb - vec3(0.5), " + a2 + ".rgb - vec3(0.5)) * 4.0)";
	case D3DTOP_MULTIPLYADD:
		return a0 + " + " + a1 + " * " + a2;
	case D3DTOP_LERP:
		return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
	case D3DTOP_BUMPENVMAP:
	case D3DTOP_BUMPENVMAPLUMINANCE:
		return "cur";
	default:
		return "cur";
	}
}

std::string FfpFragmentSource(const FfpKey &k)
{
	uint32_t f = k.words[0];
	std::ostringstream o;
	o << "#version 330\n"
	     "in vec4 v_FOG;\n"
	  << ((f & K_FLAT) ? "flat " : "") << "in vec4 v_COLOR0, v_COLOR1;\n";
	for (int i = 0; i < 8; ++i)
		o << "in vec4 v_TEXCOORD" << i << ";\n";
	o << "uniform vec4 u_tfactor, u_const[8], u_fogColor, u_fog, u_alphaRef;\n"
	     "uniform vec4 u_bump[8];\n"  // mat00, mat01, mat10, mat11
	     "uniform vec4 u_bumpL[8];\n" // scale, offset
	     "layout(location = 0) out vec4 o_COLOR0;\n";
	int stages = 0;
	while (stages < D3D9_MAX_STAGES && (k.words[3 + stages * 2] & 31))
		++stages;
	for (int i = 0; i < stages; ++i) {
		int type = (TexInfo(k, i) >> 10) & 3;
		if (type == 1)
			o << "uniform sampler2D u_s" << i << ";\n";
		else if (type == 2)
			o << "uniform samplerCube u_s" << i << ";\n";
	}
	o << "void main() {\n  vec4 cur = v_COLOR0, tmp = vec4(0.0);\n  vec2 bumpOff = vec2(0.0);\n"
	     "  float bumpLum = 1.0;\n";
	for (int i = 0; i < stages; ++i) {
		uint32_t w0 = k.words[3 + i * 2], w1 = k.words[4 + i * 2];
		uint32_t cop = w0 & 31, aop = (w0 >> 5) & 31;
		uint32_t info = TexInfo(k, i);
		int type = (info >> 10) & 3, count = (info >> 6) & 7;
		bool projected = (info >> 9) & 1;
		std::string I = std::to_string(i), tc = "v_TEXCOORD" + I;
		o << "  vec4 t" << I << " = vec4(1.0);\n";
		if (type == 1) {
			std::string uv = tc + ".xy";
			if (projected && count >= 2)
				uv = "(" + tc + ".xy / " + tc + "." + "xyzw"[count - 1] + ")";
			o << "  t" << I << " = texture(u_s" << I << ", " << uv << " + bumpOff) * bumpLum;\n";
		} else if (type == 2) {
			o << "  t" << I << " = texture(u_s" << I << ", " << tc << ".xyz) * bumpLum;\n";
		}
		o << "  bumpOff = vec2(0.0); bumpLum = 1.0;\n";
		if (cop == D3DTOP_BUMPENVMAP || cop == D3DTOP_BUMPENVMAPLUMINANCE) {
			// The next stage samples at coordinates moved by the matrix times (du, dv).
			o << "  bumpOff = vec2(u_bump[" << I << "].x * t" << I << ".r + u_bump[" << I << "].z * t" << I
			  << ".g, u_bump[" << I << "].y * t" << I << ".r + u_bump[" << I << "].w * t" << I << ".g);\n";
			if (cop == D3DTOP_BUMPENVMAPLUMINANCE)
				o << "  bumpLum = clamp(t" << I << ".b * u_bumpL[" << I << "].x + u_bumpL[" << I
				  << "].y, 0.0, 1.0);\n";
		}
		// A stage without a texture passes the current colour where an argument names the texture.
		auto usesTex = [](uint32_t a, uint32_t b, uint32_t c) {
			return (a & 15) == D3DTA_TEXTURE || (b & 15) == D3DTA_TEXTURE || (c & 15) == D3DTA_TEXTURE;
		};
		if (type == 0 && usesTex(w0 >> 10, w0 >> 16, w0 >> 22))
			cop = 0; // Op() answers "cur" for it
		if (type == 0 && aop != D3DTOP_DISABLE && usesTex(w1, w1 >> 6, w1 >> 12))
			aop = 0;
		std::string c = Op(cop, Arg((w0 >> 22) & 63, i, false), Arg((w0 >> 10) & 63, i, false),
		                   Arg((w0 >> 16) & 63, i, false), i);
		std::string a = aop == D3DTOP_DISABLE ? "cur"
		                                      : Op(aop, Arg((w1 >> 12) & 63, i, true), Arg(w1 & 63, i, true),
		                                           Arg((w1 >> 6) & 63, i, true), i);
		std::string dst = ((w1 >> 18) & 63) == D3DTA_TEMP ? "tmp" : "cur";
		// DOTPRODUCT3 as the colour operation writes its sum to the alpha too, whatever the alpha
		// operation says.
		o << "  {\n    vec4 c = clamp(" << c << ", 0.0, 1.0);\n    vec4 a = clamp(" << a << ", 0.0, 1.0);\n"
		  << "    " << dst << " = vec4(c.rgb, " << (cop == D3DTOP_DOTPRODUCT3 ? "c.a" : "a.a") << ");\n  }\n";
	}
	if (f & K_SPECULAR)
		o << "  cur.rgb = clamp(cur.rgb + v_COLOR1.rgb, 0.0, 1.0);\n";
	if (f & K_FOG) {
		int table = k.words[1] & 3;
		o << "  float fogf = v_FOG.x, fz = " << ((f & K_FOGZ) ? "gl_FragCoord.z" : "v_FOG.y") << ";\n";
		if (table == D3DFOG_LINEAR)
			o << "  fogf = (u_fog.y - fz) / (u_fog.y - u_fog.x);\n";
		else if (table == D3DFOG_EXP)
			o << "  fogf = exp(-u_fog.z * fz);\n";
		else if (table == D3DFOG_EXP2)
			o << "  fogf = exp(-(u_fog.z * fz) * (u_fog.z * fz));\n";
		o << "  cur.rgb = mix(u_fogColor.rgb, cur.rgb, clamp(fogf, 0.0, 1.0));\n";
	}
	if (f & K_ALPHATEST) {
		static const char *cmp[] = {"false", "false", "<", "==", "<=", ">", "!=", ">=", "true"};
		int func = (k.words[1] >> 4) & 15;
		if (func < 1 || func > 8)
			func = 8;
		if (func == 1)
			o << "  discard;\n";
		else if (func != 8)
			o << "  if (!(int(cur.a * 255.0 + 0.5) " << cmp[func] << " int(u_alphaRef.x))) discard;\n";
	}
	o << "  o_COLOR0 = cur;\n}\n";
	return o.str();
}

// ---- texture wrapping ----------------------------------------------------------------------
// Direct3D's rasteriser interpolates a wrapped coordinate the short way round a cylinder of
// circumference 1: between two vertices more than 0.5 apart the smaller value counts as 1.0 more.
// GL has no such state, so a geometry stage moves the coordinates of each primitive before
// interpolation: every vertex more than 0.5 below the primitive's largest value gets the whole
// number of 1.0s that brings it within 0.5 of it. Addressing (the sampler's) is left as it is.

void WrapKey(const StateMirror &s, GLenum mode, const Shader *vs, const Shader *ps, FfpKey &key)
{
	key.words[D3D9_KEY_WRAP] = key.words[D3D9_KEY_WRAPPRIM] = 0;
	if (mode == GL_POINTS)
		return;
	uint32_t wrap = 0;
	for (int i = 0; i < 8; ++i) {
		uint32_t info = TexInfo(key, i);
		// The fixed-function vertex side writes stage i's coordinates from set TEXCOORDINDEX; a
		// vertex shader writes set i.
		DWORD flags = s.rs[D3DRS_WRAP0 + (vs ? i : (int)(info & 7))] & 15;
		if (!flags)
			continue;
		bool written = vs ? (vs->m_texcoords >> i) & 1 : true;
		bool read = ps ? (ps->m_texcoords >> i) & 1 : false;
		if (!ps) {
			// A fixed-function stage reads its coordinates when it is on and has a texture.
			int stages = 0;
			while (stages < D3D9_MAX_STAGES && (key.words[3 + stages * 2] & 31))
				++stages;
			read = i < stages && ((info >> 10) & 3) != 0;
		}
		if (written && read)
			wrap |= flags << (i * 4);
	}
	if (!wrap)
		return;
	key.words[D3D9_KEY_WRAP] = wrap;
	key.words[D3D9_KEY_WRAPPRIM] = (mode == GL_LINES || mode == GL_LINE_STRIP) ? 1 : 2;
}

namespace {
struct Varying
{
	std::string qual, type, name;
};
} // namespace

// The v_* outputs a vertex source declares at global scope, as `[qualifiers] out type a, b;` at
// the start of a line. A plain scan: this runs for every vertex shader created.
static std::vector<Varying> VertexOutputs(const std::string &src)
{
	auto word = [](char c) { return isalnum((unsigned char)c) || c == '_'; };
	auto space = [](char c) { return isspace((unsigned char)c) != 0; };
	auto wordEnd = [&](size_t at) {
		while (at < src.size() && word(src[at]))
			at++;
		return at;
	};
	auto spaceEnd = [&](size_t at) {
		while (at < src.size() && space(src[at]))
			at++;
		return at;
	};
	static const char *const kQualifiers[] = {"flat", "smooth", "noperspective", "centroid", "invariant"};
	std::vector<Varying> out;
	for (size_t line = 0; line < src.size();) {
		size_t at = line;
		while (at < src.size() && (src[at] == ' ' || src[at] == '\t'))
			at++;
		const size_t qualBegin = at;
		size_t end = std::string::npos; // the ';' of a declaration found here
		for (;;) {
			const size_t w = wordEnd(at), s = spaceEnd(w);
			const std::string name = src.substr(at, w - at);
			if (s == w)
				break; // every word here is followed by white space
			if (name == "out") {
				const size_t typeEnd = wordEnd(s), namesBegin = spaceEnd(typeEnd);
				if (typeEnd == s || namesBegin == typeEnd)
					break;
				size_t n = namesBegin;
				while (n < src.size() && (word(src[n]) || space(src[n]) || src[n] == ','))
					n++;
				if (n == namesBegin || n >= src.size() || src[n] != ';')
					break;
				const std::string qual = src.substr(qualBegin, at - qualBegin), type = src.substr(s, typeEnd - s);
				for (size_t i = namesBegin; i < n;) {
					const size_t e = wordEnd(i);
					if (e == i) {
						i++;
						continue;
					}
					if (src.compare(i, 2, "v_") == 0)
						out.push_back({qual, type, src.substr(i, e - i)});
					i = e;
				}
				end = n;
				break;
			}
			if (std::find(std::begin(kQualifiers), std::end(kQualifiers), name) == std::end(kQualifiers))
				break;
			at = s;
		}
		// The next declaration starts on a line after this one's end.
		line = src.find('\n', end == std::string::npos ? line : end);
		if (line == std::string::npos)
			break;
		line++;
	}
	return out;
}

uint8_t DeclaredTexcoords(const std::string &vsSource)
{
	uint8_t mask = 0;
	for (const Varying &v : VertexOutputs(vsSource))
		if (v.name.size() == 11 && v.name.compare(0, 10, "v_TEXCOORD") == 0 && v.name[10] >= '0' &&
		    v.name[10] <= '7')
			mask |= 1 << (v.name[10] - '0');
	return mask;
}

void CompileWrapStages(const std::string &vsSource, const FfpKey &key, GLuint &vs, GLuint &gs)
{
	vs = gs = 0;
	std::vector<Varying> outs = VertexOutputs(vsSource);
	if (outs.empty())
		return;
	// The vertex side's outputs become d3d9vs_<name>; the geometry stage writes the names the
	// fragment side reads.
	std::string alt;
	for (const Varying &v : outs)
		alt += (alt.empty() ? "" : "|") + v.name;
	std::string renamed = std::regex_replace(vsSource, std::regex("\\b(" + alt + ")\\b"), "d3d9vs_$1");
	uint32_t wrap = key.words[D3D9_KEY_WRAP];
	auto flagsOf = [wrap](const Varying &v) -> uint32_t {
		if (v.type != "vec4" || v.name.size() != 11 || v.name.compare(0, 10, "v_TEXCOORD") != 0 ||
		    v.name[10] < '0' || v.name[10] > '7')
			return 0;
		return (wrap >> ((v.name[10] - '0') * 4)) & 15;
	};
	int n = key.words[D3D9_KEY_WRAPPRIM] == 1 ? 2 : 3;
	std::ostringstream o;
	o << "#version 330\n"
	  << (n == 2 ? "layout(lines) in;\nlayout(line_strip, max_vertices = 2) out;\n"
	             : "layout(triangles) in;\nlayout(triangle_strip, max_vertices = 3) out;\n");
	for (const Varying &v : outs) {
		std::string inQual = std::regex_replace(v.qual, std::regex("\\binvariant\\s+"), "");
		o << inQual << "in " << v.type << " d3d9vs_" << v.name << "[];\n"
		  << v.qual << "out " << v.type << " " << v.name << ";\n";
	}
	o << "void main() {\n";
	for (const Varying &v : outs) {
		uint32_t flags = flagsOf(v);
		if (!flags)
			continue;
		std::string in = "d3d9vs_" + v.name, w = "w_" + v.name;
		o << "  vec4 " << w << "[" << n << "];\n  {\n    vec4 m = vec4(" << (flags & 1) << ".0, "
		  << (flags >> 1 & 1) << ".0, " << (flags >> 2 & 1) << ".0, " << (flags >> 3 & 1) << ".0);\n"
		  << "    vec4 hi = max(" << in << "[0], " << in << "[1]);\n";
		if (n == 3)
			o << "    hi = max(hi, " << in << "[2]);\n";
		o << "    for (int i = 0; i < " << n << "; ++i)\n"
		  << "      " << w << "[i] = " << in << "[i] + m * max(ceil(hi - " << in
		  << "[i] - 0.5), 0.0);\n  }\n";
	}
	o << "  for (int i = 0; i < " << n << "; ++i) {\n    gl_Position = gl_in[i].gl_Position;\n";
	for (const Varying &v : outs)
		o << "    " << v.name << " = " << (flagsOf(v) ? "w_" : "d3d9vs_") << v.name << "[i];\n";
	o << "    EmitVertex();\n  }\n  EndPrimitive();\n}\n";
	vs = CompileShader(GL_VERTEX_SHADER, renamed);
	gs = CompileShader(GL_GEOMETRY_SHADER, o.str());
	if (!vs || !gs) {
		if (vs)
			glDeleteShader(vs);
		if (gs)
			glDeleteShader(gs);
		vs = gs = 0;
	}
}

GLuint CompileShader(GLenum stage, const std::string &src)
{
	GLuint s = glCreateShader(stage);
	const char *p = src.c_str();
	glShaderSource(s, 1, &p, nullptr);
	glCompileShader(s);
	GLint ok = 0;
	glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
	if (!ok) {
		char log[2048] = "";
		glGetShaderInfoLog(s, sizeof log, nullptr, log);
		S_LOG_ERR("Direct3D device: GLSL compile failed: %s\n", log);
		glDeleteShader(s);
		return 0;
	}
	return s;
}

// Attribute slot of a vertex element usage (the fixed-function program's locations).
int AttribSlot(int usage, int index)
{
	switch (usage) {
	case D3DDECLUSAGE_POSITION:
	case D3DDECLUSAGE_POSITIONT:
		return index == 0 ? 0 : -1;
	case D3DDECLUSAGE_BLENDWEIGHT:
		return index == 0 ? 1 : -1;
	case D3DDECLUSAGE_NORMAL:
		return index == 0 ? 2 : -1;
	case D3DDECLUSAGE_COLOR:
		return index < 2 ? 3 + index : -1;
	case D3DDECLUSAGE_PSIZE:
		return index == 0 ? 5 : -1;
	case D3DDECLUSAGE_TANGENT:
		return index == 0 ? 6 : -1;
	case D3DDECLUSAGE_BINORMAL:
		return index == 0 ? 7 : -1;
	case D3DDECLUSAGE_TEXCOORD:
		return index < 8 ? 8 + index : -1;
	default:
		return -1;
	}
}

GLuint LinkProgram(GLuint vs, GLuint fs, const VertexDecl *, const D3D9ShaderBlob *vsBlob, GLuint gs)
{
	if (!vs || !fs)
		return 0;
	GLuint p = glCreateProgram();
	glAttachShader(p, vs);
	if (gs)
		glAttachShader(p, gs);
	glAttachShader(p, fs);
	if (vsBlob)
		for (uint32_t i = 0; i < vsBlob->attribCount; ++i) {
			int slot = AttribSlot(vsBlob->attribs[i].usage, vsBlob->attribs[i].usageIndex);
			if (slot >= 0)
				glBindAttribLocation(p, slot, vsBlob->String(vsBlob->attribs[i].name));
		}
	glLinkProgram(p);
	GLint ok = 0;
	glGetProgramiv(p, GL_LINK_STATUS, &ok);
	if (!ok) {
		char log[2048] = "";
		glGetProgramInfoLog(p, sizeof log, nullptr, log);
		S_LOG_ERR("Direct3D device: GLSL link failed: %s\n", log);
		glDeleteProgram(p);
		return 0;
	}
	return p;
}

GLint Program::Loc(const char *name)
{
	auto it = loc.find(name);
	if (it != loc.end())
		return it->second;
	GLint l = glGetUniformLocation(prog, name);
	loc[name] = l;
	return l;
}

} // namespace d3d9gl
