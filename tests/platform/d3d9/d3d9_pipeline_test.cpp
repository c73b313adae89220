// d3d9_pipeline_test.cpp: the fixed-function pipeline states of the Direct3D 9 device, each drawn
// for real and read back: texture-stage operations, sampler addressing and filtering,
// texture-coordinate generation and transforms, lighting and fog details, blending, shading,
// fill mode and depth functions, against Direct3D 9's formulas computed here.
#include "common/testdevice.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// The drawing helpers and expected values take the target to be 64 by 64, with pixel x centred at
// (x + 0.5) / W across it. Several tests also write 64 or 32 as literals in their projections and
// sample positions, so these two constants cannot be changed alone.
const int W = 64, H = 64;

// The fixture adds nothing to its base, from which the tests take the device dev, the read-back
// through Pixel and the whole-frame capture through td. GoogleTest builds a new fixture object for
// each test.
struct Pipeline : fire_test::DeviceTest
{
};

// A colour as four floats in 0..1 with the component-wise arithmetic of the stage formulas.
struct C
{
	// The operators do not clamp, so an intermediate value may leave 0..1 and come back. In "add
	// signed" the red sum 0.8 + 0.251 = 1.051 must survive until 0.5 is taken off. Clamping
	// happens in Byte, or where a formula asks for it.
	float r, g, b, a;
	C operator+(C o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
	C operator-(C o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
	C operator*(C o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
	C operator*(float k) const { return {r * k, g * k, b * k, a * k}; }
};
C Splat(float k)
{
	return {k, k, k, k};
}
// Splits a packed ARGB colour into fractions of 255: 0x99cc6633 gives r 0.8, g 0.4, b 0.2 and a
// 0.6. DWORD is unsigned, so shifting the alpha down by 24 brings in no sign bits.
C FromD(DWORD d)
{
	return {((d >> 16) & 0xff) / 255.f, ((d >> 8) & 0xff) / 255.f, (d & 0xff) / 255.f, (d >> 24) / 255.f};
}
int Byte(float f)
{
	return (int)std::lround(std::min(1.f, std::max(0.f, f)) * 255);
}
// The alpha of c is dropped and the result's alpha is 0xff. A test that cares about alpha has to
// route it into the colour channels or compare it separately.
DWORD Rgb(C c)
{
	return D3DCOLOR_XRGB(Byte(c.r), Byte(c.g), Byte(c.b));
}

// SetRenderState takes a DWORD even for float states such as the fog distances, and expects the
// float's bit pattern there. A numeric cast would turn a density of 0.05 into 0, while this copies
// the four bytes unchanged.
DWORD F2DW(float f)
{
	DWORD d;
	memcpy(&d, &f, 4);
	return d;
}

D3DMATRIX Identity()
{
	D3DMATRIX m;
	memset(&m, 0, sizeof m);
	m._11 = m._22 = m._33 = m._44 = 1.f;
	return m;
}

// A managed A8R8G8B8 texture of w x h texels, row by row.
IDirect3DTexture9 *MakeTexture(IDirect3DDevice9 *dev, int w, int h, const std::vector<DWORD> &texels)
{
	// The caller owns the returned reference and has to Release it. The tests unbind the texture
	// from its stages before they do so.
	IDirect3DTexture9 *t = nullptr;
	// The non-fatal EXPECT form is used because GoogleTest's ASSERT macros return without a value,
	// which does not compile in a function that returns a pointer.
	EXPECT_EQ(dev->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
	D3DLOCKED_RECT lr;
	t->LockRect(0, &lr, nullptr, 0);
	// Rows are copied one at a time because lr.Pitch, the distance in bytes between rows, may be
	// larger than w * 4. The vector must hold at least w * h texels.
	for (int y = 0; y < h; ++y)
		memcpy((uint8_t *)lr.pBits + y * lr.Pitch, &texels[y * w], w * 4);
	t->UnlockRect(0);
	return t;
}

// The members stand in the order Direct3D fixes for a flexible vertex format: position with rhw,
// diffuse, specular, texture coordinates. Reordering them, or adding one without changing kTLFvf,
// would make the device read the wrong bytes. A vertex takes 32 bytes.
struct TLVertex
{
	float x, y, z, rhw;
	DWORD diffuse, specular;
	float u, v;
};
// D3DFVF_XYZRHW marks the positions as already in screen space, so world, view and projection
// matrices and lighting do not apply. TEX1 without a size flag means one set of two floats,
// matching u and v.
const DWORD kTLFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// The whole target, texture coordinates (u0, v0) at the top left to (u1, v1) at the bottom right.
void FullQuad(IDirect3DDevice9 *dev, DWORD diffuse, DWORD specular, float u0 = 0, float v0 = 0, float u1 = 1,
              float v1 = 1, float z = 0.f)
{
	// Direct3D 9 puts pixel centres at whole coordinates, so a quad from -0.5 to 63.5 covers
	// pixels 0 to 63 exactly. The centre of pixel x then lies (x + 0.5) / 64 of the way across,
	// which is what the expected values use. An rhw of 1 keeps the interpolation linear on screen.
	TLVertex q[4] = {{-0.5f, -0.5f, z, 1, diffuse, specular, u0, v0},
	                 {W - 0.5f, -0.5f, z, 1, diffuse, specular, u1, v0},
	                 {-0.5f, H - 0.5f, z, 1, diffuse, specular, u0, v1},
	                 {W - 0.5f, H - 0.5f, z, 1, diffuse, specular, u1, v1}};
	dev->SetFVF(kTLFvf);
	// A failing ASSERT here leaves this helper but not the test that called it, which goes on to
	// its pixel checks.
	ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TLVertex)), D3D_OK);
}

// Puts stages 0 to 3 into a known base: stage 0 multiplies the texture by the current colour,
// which at stage 0 is the diffuse, and takes its alpha from the texture, while the later stages
// are off. Stage states persist between draws, so without this a case would inherit the operations
// and arguments of the one before.
void ResetStages(IDirect3DDevice9 *dev)
{
	for (DWORD i = 0; i < 4; ++i) {
		dev->SetTextureStageState(i, D3DTSS_COLOROP, i ? D3DTOP_DISABLE : D3DTOP_MODULATE);
		dev->SetTextureStageState(i, D3DTSS_ALPHAOP, i ? D3DTOP_DISABLE : D3DTOP_SELECTARG1);
		dev->SetTextureStageState(i, D3DTSS_COLORARG0, D3DTA_CURRENT);
		dev->SetTextureStageState(i, D3DTSS_COLORARG1, D3DTA_TEXTURE);
		dev->SetTextureStageState(i, D3DTSS_COLORARG2, D3DTA_CURRENT);
		dev->SetTextureStageState(i, D3DTSS_ALPHAARG0, D3DTA_CURRENT);
		dev->SetTextureStageState(i, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
		dev->SetTextureStageState(i, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
		// Without this, a case that sends a stage's result to D3DTA_TEMP would leave the following
		// cases writing to the temporary register, and their current colour would not change.
		dev->SetTextureStageState(i, D3DTSS_RESULTARG, D3DTA_CURRENT);
	}
}

// One override on top of the base set by ResetStages. A case lists only what differs: "modulate
// 2x" changes just the operation and keeps texture and current as its arguments.
struct StageSet
{
	DWORD stage;
	D3DTEXTURESTAGESTATETYPE type;
	DWORD value;
};

// Colour and alpha operations of the texture stages. Stage 0 has a one-texel texture T, the
// vertices diffuse D and specular S, the texture factor is F. Alpha cases end with a stage that
// shows the current alpha in every colour channel.
TEST_F(Pipeline, TextureStageOpsFollowTheirFormulas)
{
	// Within each channel the four colours have different values, so an operation that takes the
	// wrong argument gives a different result. As fractions T is about (0.8, 0.4, 0.2, 0.6) and D
	// about (0.25, 0.5, 0.75, 0.3) in r, g, b, a order.
	const DWORD tD = D3DCOLOR_ARGB(0x99, 0xcc, 0x66, 0x33), dD = D3DCOLOR_ARGB(0x4d, 0x40, 0x80, 0xbf),
	            fD = D3DCOLOR_ARGB(0xb3, 0x1a, 0xe6, 0x80), sD = D3DCOLOR_ARGB(0x20, 0x10, 0x30, 0xf0);
	const C T = FromD(tD), D = FromD(dD), F = FromD(fD), S = FromD(sD);
	// Besides the final comparison, this is needed inside "result into temp", because a stage's
	// result saturates before the next stage reads it. There green D + F is 1.40, which counts as
	// 1, so multiplying by T gives 0.4 and not 0.56.
	auto clamp = [](C c) {
		auto k = [](float f) { return std::min(1.f, std::max(0.f, f)); };
		return C{k(c.r), k(c.g), k(c.b), k(c.a)};
	};
	auto inv = [](C c) { return Splat(1.f) - c; };
	// The weight t belongs to the first argument, the reverse of the common lerp order, because
	// the blend operations weight argument 1 by the alpha. For "blend factor alpha", red is 0.8 *
	// 0.70 + 0.25 * 0.30, about 0.64.
	auto lerp = [](C a, C b, float t) { return a * t + b * (1 - t); };
	// Both arguments are read as signed values around 0.5, and the scaled sum goes to every
	// channel, alpha included. With the complement of T, (0.2, 0.6, 0.8), and D it comes to 4 *
	// 0.1496, about 0.60. T itself would give about -0.60, which clamps to black.
	auto dot3 = [](C a, C b) {
		return Splat(4 * ((a.r - .5f) * (b.r - .5f) + (a.g - .5f) * (b.g - .5f) + (a.b - .5f) * (b.b - .5f)));
	};
	const D3DTEXTURESTAGESTATETYPE OP = D3DTSS_COLOROP, A1 = D3DTSS_COLORARG1, A2 = D3DTSS_COLORARG2,
	                               A0 = D3DTSS_COLORARG0, AOP = D3DTSS_ALPHAOP, AA1 = D3DTSS_ALPHAARG1,
	                               AA2 = D3DTSS_ALPHAARG2, RES = D3DTSS_RESULTARG;
	struct Case
	{
		const char *name;
		// Applied in order after ResetStages, so an entry here wins over the base state.
		std::vector<StageSet> sets;
		bool alpha; // the expected value is an alpha, shown through a last stage
		// May lie outside 0..1, as T - D does in blue, and is clamped when compared. Alpha cases
		// use the same value in all channels, since the alpha is shown as a grey.
		C want;
	} cases[] = {
	    {"add", {{0, OP, D3DTOP_ADD}, {0, A2, D3DTA_DIFFUSE}}, false, T + D},
	    {"add signed", {{0, OP, D3DTOP_ADDSIGNED}, {0, A2, D3DTA_DIFFUSE}}, false, T + D - Splat(0.5f)},
	    {"add signed 2x",
	     {{0, OP, D3DTOP_ADDSIGNED2X}, {0, A2, D3DTA_DIFFUSE}},
	     false,
	     (T + D - Splat(0.5f)) * 2.f},
	    {"subtract", {{0, OP, D3DTOP_SUBTRACT}, {0, A2, D3DTA_DIFFUSE}}, false, T - D},
	    {"subtract reversed",
	     {{0, OP, D3DTOP_SUBTRACT}, {0, A1, D3DTA_DIFFUSE}, {0, A2, D3DTA_TEXTURE}},
	     false,
	     D - T},
	    {"add smooth", {{0, OP, D3DTOP_ADDSMOOTH}, {0, A2, D3DTA_DIFFUSE}}, false, T + D - T * D},
	    {"modulate 2x", {{0, OP, D3DTOP_MODULATE2X}}, false, T * D * 2.f},
	    {"modulate 4x", {{0, OP, D3DTOP_MODULATE4X}}, false, T * D * 4.f},
	    {"blend factor alpha",
	     {{0, OP, D3DTOP_BLENDFACTORALPHA}, {0, A2, D3DTA_DIFFUSE}},
	     false,
	     lerp(T, D, F.a)},
	    {"blend diffuse alpha", {{0, OP, D3DTOP_BLENDDIFFUSEALPHA}}, false, lerp(T, D, D.a)},
	    {"blend texture alpha", {{0, OP, D3DTOP_BLENDTEXTUREALPHA}}, false, lerp(T, D, T.a)},
	    {"blend texture alpha premultiplied",
	     {{0, OP, D3DTOP_BLENDTEXTUREALPHAPM}},
	     false,
	     T + D * (1 - T.a)},
	    {"blend current alpha",
	     {{0, OP, D3DTOP_SELECTARG1},
	      {0, A1, D3DTA_TFACTOR},
	      {0, AOP, D3DTOP_SELECTARG1},
	      {0, AA1, D3DTA_TEXTURE},
	      {1, OP, D3DTOP_BLENDCURRENTALPHA},
	      {1, A1, D3DTA_DIFFUSE},
	      {1, A2, D3DTA_CURRENT},
	      {1, AOP, D3DTOP_SELECTARG1},
	      {1, AA1, D3DTA_CURRENT}},
	     false,
	     lerp(D, F, T.a)},
	    {"multiply add",
	     {{0, OP, D3DTOP_MULTIPLYADD}, {0, A0, D3DTA_SPECULAR}, {0, A2, D3DTA_DIFFUSE}},
	     false,
	     S + T * D},
	    {"lerp by arg0",
	     {{0, OP, D3DTOP_LERP}, {0, A0, D3DTA_TFACTOR}, {0, A2, D3DTA_DIFFUSE}},
	     false,
	     T * F + D * inv(F)},
	    {"modulate alpha add color",
	     {{0, OP, D3DTOP_MODULATEALPHA_ADDCOLOR}, {0, A2, D3DTA_DIFFUSE}},
	     false,
	     T + D * T.a},
	    {"dot product 3",
	     {{0, OP, D3DTOP_DOTPRODUCT3}, {0, A1, D3DTA_TEXTURE | D3DTA_COMPLEMENT}, {0, A2, D3DTA_DIFFUSE}},
	     false,
	     dot3(inv(T), D)},
	    {"disable ends the cascade",
	     {{1, OP, D3DTOP_DISABLE}, {2, OP, D3DTOP_ADD}, {2, A1, D3DTA_TFACTOR}},
	     false,
	     T * D},
	    {"complement",
	     {{0, OP, D3DTOP_SELECTARG1}, {0, A1, D3DTA_TEXTURE | D3DTA_COMPLEMENT}},
	     false,
	     inv(T)},
	    {"alpha replicate",
	     {{0, OP, D3DTOP_SELECTARG1}, {0, A1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE}},
	     false,
	     Splat(T.a)},
	    {"complemented alpha replicate",
	     {{0, OP, D3DTOP_SELECTARG1}, {0, A1, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE | D3DTA_COMPLEMENT}},
	     false,
	     Splat(1 - D.a)},
	    {"texture factor", {{0, OP, D3DTOP_SELECTARG1}, {0, A1, D3DTA_TFACTOR}}, false, F},
	    {"specular", {{0, OP, D3DTOP_SELECTARG1}, {0, A1, D3DTA_SPECULAR}}, false, S},
	    {"current on stage 0 is diffuse", {{0, OP, D3DTOP_SELECTARG1}, {0, A1, D3DTA_CURRENT}}, false, D},
	    {"result into temp",
	     {{0, OP, D3DTOP_SELECTARG1},
	      {0, RES, D3DTA_TEMP},
	      {1, OP, D3DTOP_ADD},
	      {1, A1, D3DTA_CURRENT},
	      {1, A2, D3DTA_TFACTOR},
	      {1, AOP, D3DTOP_SELECTARG1},
	      {1, AA1, D3DTA_CURRENT},
	      {2, OP, D3DTOP_MODULATE},
	      {2, A1, D3DTA_CURRENT},
	      {2, A2, D3DTA_TEMP},
	      {2, AOP, D3DTOP_SELECTARG1},
	      {2, AA1, D3DTA_CURRENT}},
	     false,
	     clamp(D + F) * T},
	    // Alpha operations, independent of the colour ones.
	    {"alpha add", {{0, AOP, D3DTOP_ADD}, {0, AA2, D3DTA_DIFFUSE}}, true, Splat(T.a + D.a)},
	    {"alpha subtract", {{0, AOP, D3DTOP_SUBTRACT}, {0, AA2, D3DTA_DIFFUSE}}, true, Splat(T.a - D.a)},
	    {"alpha modulate 2x",
	     {{0, AOP, D3DTOP_MODULATE2X}, {0, AA2, D3DTA_DIFFUSE}},
	     true,
	     Splat(2 * T.a * D.a)},
	    {"alpha add smooth",
	     {{0, AOP, D3DTOP_ADDSMOOTH}, {0, AA2, D3DTA_DIFFUSE}},
	     true,
	     Splat(T.a + D.a - T.a * D.a)},
	    {"alpha of the diffuse while colour selects the texture",
	     {{0, OP, D3DTOP_SELECTARG1}, {0, AA1, D3DTA_DIFFUSE}},
	     true,
	     Splat(D.a)},
	    {"alpha complement of the factor",
	     {{0, AA1, D3DTA_TFACTOR | D3DTA_COMPLEMENT}},
	     true,
	     Splat(1 - F.a)},
	    {"alpha blend factor alpha",
	     {{0, AOP, D3DTOP_BLENDFACTORALPHA}, {0, AA2, D3DTA_SPECULAR}},
	     true,
	     Splat(T.a * F.a + S.a * (1 - F.a))},
	    {"alpha from temp",
	     {{0, OP, D3DTOP_SELECTARG1},
	      {0, AOP, D3DTOP_SELECTARG1},
	      {0, RES, D3DTA_TEMP},
	      {1, OP, D3DTOP_SELECTARG1},
	      {1, A1, D3DTA_DIFFUSE},
	      {1, AOP, D3DTOP_MODULATE},
	      {1, AA1, D3DTA_TEMP},
	      {1, AA2, D3DTA_DIFFUSE}},
	     true,
	     Splat(T.a * D.a)},
	    {"dot product 3 fills the alpha too",
	     {{0, OP, D3DTOP_DOTPRODUCT3},
	      {0, A1, D3DTA_TEXTURE | D3DTA_COMPLEMENT},
	      {0, A2, D3DTA_DIFFUSE},
	      {0, AA1, D3DTA_DIFFUSE}},
	     true,
	     dot3(inv(T), D)},
	};
	// With a single texel, every coordinate samples the same colour, so neither the addressing nor
	// the filter affects these results.
	IDirect3DTexture9 *t = MakeTexture(dev, 1, 1, {tD});
	dev->SetTexture(0, t);
	// The target is not cleared between the cases: each quad has to replace the previous one
	// completely, and with the depth test off nothing can hold it back.
	dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	dev->SetRenderState(D3DRS_TEXTUREFACTOR, fD);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ResetStages(dev);
		// The highest stage whose colour operation a case switches on. It starts at 0 because
		// ResetStages leaves stage 0 active even when a case changes nothing but alpha states.
		DWORD last = 0;
		for (const StageSet &s : c.sets) {
			ASSERT_EQ(dev->SetTextureStageState(s.stage, s.type, s.value), D3D_OK);
			// A stage set to D3DTOP_DISABLE is not counted, as it ends the cascade. "alpha from
			// temp" enables stages 0 and 1, so last is 1 and the alpha is shown by stage 2.
			if (s.type == OP && s.value != D3DTOP_DISABLE)
				last = std::max(last, s.stage);
		}
		if (c.alpha) {
			// Adds one stage behind the last active one that copies the current alpha into red,
			// green and blue, so the colour comparison below can check it. It has to come last,
			// because any colour stage after it would overwrite the grey.
			dev->SetTextureStageState(last + 1, OP, D3DTOP_SELECTARG1);
			dev->SetTextureStageState(last + 1, A1, D3DTA_CURRENT | D3DTA_ALPHAREPLICATE);
			dev->SetTextureStageState(last + 1, AOP, D3DTOP_SELECTARG1);
			dev->SetTextureStageState(last + 1, AA1, D3DTA_CURRENT);
		}
		FullQuad(dev, dD, sD);
		EXPECT_RGB(Pixel(32, 32), Rgb(clamp(c.want)), 2);
	}
	// Unbound before the release, so that no stage still refers to the texture when the test gives
	// up its reference.
	dev->SetTexture(0, nullptr);
	t->Release();
}

// Addressing modes over coordinates -1..2 and filters on a magnified 2x2 texture.
TEST_F(Pipeline, SamplerAddressingAndFiltering)
{
	const DWORD R = D3DCOLOR_XRGB(255, 0, 0), G = D3DCOLOR_XRGB(0, 255, 0), B = D3DCOLOR_XRGB(0, 0, 255),
	            Wh = D3DCOLOR_XRGB(255, 255, 255), border = D3DCOLOR_XRGB(200, 100, 50);
	// Row by row: red and green on top, blue and white below. The texel at column i and row j is
	// therefore texels[j * 2 + i], the index built in the loop below.
	const DWORD texels[4] = {R, G, B, Wh};
	IDirect3DTexture9 *t = MakeTexture(dev, 2, 2, {R, G, B, Wh});
	dev->SetTexture(0, t);
	dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
	dev->SetSamplerState(0, D3DSAMP_BORDERCOLOR, border);
	struct Case
	{
		const char *name;
		DWORD mode;
		// Maps a raw coordinate to the place in 0..1 that the mode should sample. It is applied to
		// u and v separately.
		std::function<float(float)> address; // -1 for the border
	} cases[] = {
	    {"wrap", D3DTADDRESS_WRAP, [](float u) { return u - std::floor(u); }},
	    {"mirror", D3DTADDRESS_MIRROR,
	     [](float u) {
		     // Mirroring repeats every 2 units, so the coordinate is first brought into 0..2 and
		     // the second half is then folded back. For u = -0.3, f is 1.7 and the result 0.3; for
		     // u = 1.4 the result is 0.6.
		     float f = u - 2 * std::floor(u / 2);
		     return f > 1 ? 2 - f : f;
	     }},
	    {"clamp", D3DTADDRESS_CLAMP, [](float u) { return std::min(1.f, std::max(0.f, u)); }},
	    {"border", D3DTADDRESS_BORDER, [](float u) { return u < 0 || u > 1 ? -1.f : u; }},
	    {"mirror once", D3DTADDRESS_MIRRORONCE, [](float u) { return std::min(1.f, std::abs(u)); }},
	};
	// These pixels have coordinates of about -0.79, -0.32, 0.20, 0.76, 1.23 and 1.74, which is one
	// in each half of the three unit intervals. Each repeat of the texture is thus checked in both
	// of its texels.
	const int samples[] = {4, 14, 25, 37, 47, 58}; // away from texel edges for u = -1..2
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(dev->SetSamplerState(0, D3DSAMP_ADDRESSU, c.mode), D3D_OK);
		ASSERT_EQ(dev->SetSamplerState(0, D3DSAMP_ADDRESSV, c.mode), D3D_OK);
		// The quad shows three repeats each way, so a texel is about 10.7 pixels wide. No filter
		// has been set yet, so the hard texel edges rest on Direct3D 9's default of point
		// filtering.
		FullQuad(dev, 0xffffffff, 0, -1, -1, 2, 2);
		for (int y : samples)
			for (int x : samples) {
				float u = c.address(-1 + 3 * (x + 0.5f) / W), v = c.address(-1 + 3 * (y + 0.5f) / H);
				// A coordinate clamped to exactly 1 would give index 2, one past the last texel,
				// hence the min with 1. A border in either direction makes the whole sample the
				// border colour, even if the other coordinate is inside.
				DWORD want = u < 0 || v < 0
				                 ? border
				                 : texels[std::min(1, (int)(v * 2)) * 2 + std::min(1, (int)(u * 2))];
				{
					SCOPED_TRACE(testing::Message() << "at " << x << "," << y);
					EXPECT_RGB(Pixel(x, y), want, 1);
				}
			}
	}
	// Filtering a black/white 2x2 texture stretched over the target, clamped: point keeps hard
	// texel edges, linear blends by the distance to the texel centres.
	IDirect3DTexture9 *bw = MakeTexture(dev, 2, 2, {0xff000000, 0xffffffff, 0xff000000, 0xffffffff});
	dev->SetTexture(0, bw);
	dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
	// The border mode and the others have left their addressing behind. With clamping, the outer
	// quarter on each side keeps the edge colour, whereas wrapping would blend it with the
	// opposite edge under linear filtering.
	dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
	struct Filter
	{
		const char *name;
		DWORD mag, min;
		bool linear;
		int tol; // llvmpipe's anisotropic filter only approximates bilinear when magnifying
	} filters[] = {{"point", D3DTEXF_POINT, D3DTEXF_POINT, false, 3},
	               {"linear", D3DTEXF_LINEAR, D3DTEXF_LINEAR, true, 3},
	               {"anisotropic", D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC, true, 20}};
	for (const Filter &f : filters) {
		SCOPED_TRACE(f.name);
		ASSERT_EQ(dev->SetSamplerState(0, D3DSAMP_MAGFILTER, f.mag), D3D_OK);
		ASSERT_EQ(dev->SetSamplerState(0, D3DSAMP_MINFILTER, f.min), D3D_OK);
		// Set in each round but of use to the anisotropic one alone; point and linear filtering
		// ignore it.
		ASSERT_EQ(dev->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, 8), D3D_OK);
		FullQuad(dev, 0xffffffff, 0);
		// Both rows of the texture are the same, so a single pixel row is enough. Pixels 31 and 32
		// lie on either side of the middle, where point filtering jumps from black to white.
		for (int x : {8, 20, 28, 31, 32, 35, 44, 56}) {
			float u = (x + 0.5f) / W;
			// The texel centres are at u = 0.25 and 0.75, and between them white's weight rises
			// from 0 to 1. At x = 31, u is 0.492 and the weight 0.484, or byte 124; at x = 8 it
			// would be negative and is clamped to 0.
			float w = f.linear ? std::min(1.f, std::max(0.f, u * 2 - 0.5f)) : (u < 0.5f ? 0.f : 1.f);
			int k = Byte(w);
			SCOPED_TRACE(testing::Message() << "at x " << x);
			EXPECT_RGB(Pixel(x, 20), D3DCOLOR_XRGB(k, k, k), f.tol);
		}
	}
	dev->SetTexture(0, nullptr);
	bw->Release();
	t->Release();
}

// Sampler state belongs to the stage, not the texture: one texture bound to stages 0 and 1 with
// different addressing, filters and mip filters is sampled by each stage its own way. Stage 0
// selects its sample, stage 1 adds its own, so the pixel is the sum of both.
TEST_F(Pipeline, SamplerStatesPerStageOnOneTexture)
{
	// No channel exceeds 100, so two added samples reach at most 200 and saturation cannot hide a
	// wrong one.
	const DWORD texels[4] = {D3DCOLOR_XRGB(100, 0, 0), D3DCOLOR_XRGB(0, 100, 0), D3DCOLOR_XRGB(0, 0, 100),
	                         D3DCOLOR_XRGB(50, 50, 50)};
	IDirect3DTexture9 *t = MakeTexture(dev, 2, 2, {texels[0], texels[1], texels[2], texels[3]});
	dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	ResetStages(dev);
	for (DWORD i = 0; i < 2; ++i) {
		dev->SetTexture(i, t);
		// By default each stage reads the coordinate set with its own number. The vertices carry a
		// single set, so stage 1 has to be pointed at set 0 as well.
		dev->SetTextureStageState(i, D3DTSS_TEXCOORDINDEX, 0);
	}
	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
	// The arguments come from ResetStages: stage 1 adds its texture sample to the current colour,
	// which is the sample stage 0 selected.
	dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
	auto sum = [](C a, C b) { return Rgb(a + b); };
	// Addressing: coordinates -1..2, stage 0 clamped, stage 1 wrapped in u and mirrored in v.
	dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
	dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
	dev->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
	dev->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
	FullQuad(dev, 0xffffffff, 0, -1, -1, 2, 2);
	auto clamp = [](float u) { return std::min(1.f, std::max(0.f, u)); };
	auto wrap = [](float u) { return u - std::floor(u); };
	auto mirror = [](float u) {
		float f = u - 2 * std::floor(u / 2);
		return f > 1 ? 2 - f : f;
	};
	auto texel = [&](float u, float v) {
		// Takes coordinates already brought into 0..1, and the min keeps an exact 1 in the last
		// texel. It returns floats, so that two samples can be added before rounding.
		return FromD(texels[std::min(1, (int)(v * 2)) * 2 + std::min(1, (int)(u * 2))]);
	};
	for (int y : {4, 14, 25, 37, 47, 58})
		for (int x : {4, 14, 25, 37, 47, 58}) {
			// At pixel (4, 4) both coordinates are about -0.79. Stage 0 clamps them to (0, 0) and
			// reads (100, 0, 0); stage 1 wraps u to 0.21 and mirrors v to 0.79, reading (0, 0,
			// 100). The expected sum is (100, 0, 100).
			float u = -1 + 3 * (x + 0.5f) / W, v = -1 + 3 * (y + 0.5f) / H;
			SCOPED_TRACE(testing::Message() << "addressing at " << x << "," << y);
			EXPECT_RGB(Pixel(x, y), sum(texel(clamp(u), clamp(v)), texel(wrap(u), mirror(v))), 1);
		}
	// Filters: the texture stretched over the target, both clamped; stage 0 point, stage 1 linear.
	dev->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
	dev->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
	// Stage 0 is left at its default point filter and keeps the clamping set above, so this change
	// must affect stage 1 alone.
	dev->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
	dev->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
	FullQuad(dev, 0xffffffff, 0);
	for (int y : {8, 20, 31, 44, 56})
		for (int x : {8, 20, 28, 35, 44, 56}) {
			float u = (x + 0.5f) / W, v = (y + 0.5f) / H;
			// Weights of the right column and the lower row, measured between the texel centres at
			// 0.25 and 0.75 and held constant outside them. At x = 28, u is 0.445 and wu 0.39.
			float wu = clamp(u * 2 - 0.5f), wv = clamp(v * 2 - 0.5f);
			C lin = FromD(texels[0]) * ((1 - wu) * (1 - wv)) + FromD(texels[1]) * (wu * (1 - wv)) +
			        FromD(texels[2]) * ((1 - wu) * wv) + FromD(texels[3]) * (wu * wv);
			SCOPED_TRACE(testing::Message() << "filters at " << x << "," << y);
			EXPECT_RGB(Pixel(x, y), sum(texel(u, v), lin), 3);
		}
	// Mip filters on a two-level texture minified to its 1x1 level: stage 0 without a mip filter
	// reads level 0, stage 1 with point mips reads level 1.
	IDirect3DTexture9 *mip = nullptr;
	// Two levels are requested: 2x2 and 1x1. Both are filled by hand below, so level 1 need not be
	// an average of level 0.
	ASSERT_EQ(dev->CreateTexture(2, 2, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &mip, nullptr), D3D_OK);
	D3DLOCKED_RECT lr;
	mip->LockRect(0, &lr, nullptr, 0);
	for (int y = 0; y < 2; ++y)
		memcpy((uint8_t *)lr.pBits + y * lr.Pitch, &texels[y * 2], 8);
	mip->UnlockRect(0);
	// Level 0 averages about (38, 38, 38), far from this colour, so the pixel shows which level a
	// stage really read.
	const DWORD level1 = D3DCOLOR_XRGB(20, 40, 150);
	mip->LockRect(1, &lr, nullptr, 0);
	memcpy(lr.pBits, &level1, 4);
	mip->UnlockRect(1);
	for (DWORD i = 0; i < 2; ++i) {
		dev->SetTexture(i, mip);
		// The coordinates below run up to 128, so the texture must repeat. The clamping left from
		// the filter check would hold nearly the whole quad at the last texel.
		dev->SetSamplerState(i, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
		dev->SetSamplerState(i, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
		dev->SetSamplerState(i, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
		dev->SetSamplerState(i, D3DSAMP_MINFILTER, D3DTEXF_POINT);
	}
	dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
	dev->SetSamplerState(1, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
	// Four texels a pixel, each pixel centre a quarter texel into texel (0, 0) of level 0.
	FullQuad(dev, 0xffffffff, 0, 0.125f, 0.125f, 128.125f, 128.125f);
	// Each pixel advances u and v by 2. At x = 5, u is 0.125 + 5.5 * 2 = 11.125, which wraps to
	// 0.125 and so to texel 0; the other pixels have the same fraction. Four level-0 texels a
	// pixel would call for level 2, so the device has to stop at level 1, the last one.
	for (int y : {5, 30, 60})
		for (int x : {5, 30, 60}) {
			SCOPED_TRACE(testing::Message() << "mip filters at " << x << "," << y);
			EXPECT_RGB(Pixel(x, y), sum(FromD(texels[0]), FromD(level1)), 1);
		}
	for (DWORD i = 0; i < 2; ++i)
		dev->SetTexture(i, nullptr);
	mip->Release();
	t->Release();
}

// A mip filter on a texture of one level changes no pixel, whether the texture is drawn at its
// own size, magnified or minified, with point or linear filtering alike; and a texture of two
// levels drawn minified still reads its second level once the one-level texture has gone.
TEST_F(Pipeline, MipFilterOnOneLevelChangesNoPixel)
{
	// Neighbouring texels differ strongly in every channel, so even a slight shift in the sampled
	// position or filter weights changes the frame.
	std::vector<DWORD> texels(W * H);
	for (int i = 0; i < W * H; ++i)
		texels[i] = D3DCOLOR_ARGB(255, (i * 37) & 0xff, (i * 91 + 40) & 0xff, (i * 13 + 7) & 0xff);
	IDirect3DTexture9 *t = MakeTexture(dev, W, H, texels);
	dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	ResetStages(dev);
	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
	struct Case
	{
		const char *name;
		float u0, v0, u1, v1;
	};
	// At own size one texel falls on one pixel. The second draw spreads 16 texels over the 64
	// pixels of a row, and the third squeezes about 269 texels into them, using the default
	// wrapping for coordinates outside 0..1.
	const Case draws[] = {{"own size", 0, 0, 1, 1},
	                      {"magnified", 0.2f, 0.3f, 0.45f, 0.5f},
	                      {"minified", -1.3f, 0.1f, 2.9f, 3.7f}};
	for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR})
		for (const Case &c : draws) {
			// One frame for each mip filter. The first, taken with D3DTEXF_NONE, is the reference
			// for the other two.
			std::vector<DWORD> frames[3];
			const DWORD mips[3] = {D3DTEXF_NONE, D3DTEXF_POINT, D3DTEXF_LINEAR};
			for (int m = 0; m < 3; ++m) {
				dev->SetTexture(0, t);
				dev->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
				dev->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
				dev->SetSamplerState(0, D3DSAMP_MIPFILTER, mips[m]);
				FullQuad(dev, 0xffffffff, 0, c.u0, c.v0, c.u1, c.v1);
				frames[m] = td.Frame();
			}
			SCOPED_TRACE(testing::Message() << c.name << ", filter " << filter);
			// Whole frames are compared without a tolerance. With one level there is nothing to
			// choose or blend, so the mip filter must not alter even a rounding.
			EXPECT_EQ(frames[1], frames[0]);
			EXPECT_EQ(frames[2], frames[0]);
		}
	// The same stage then samples a texture of two levels minified: level 1 is read.
	IDirect3DTexture9 *mip = nullptr;
	ASSERT_EQ(dev->CreateTexture(2, 2, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &mip, nullptr), D3D_OK);
	D3DLOCKED_RECT lr;
	mip->LockRect(0, &lr, nullptr, 0);
	// Level 0 is filled with white, so reading it by mistake, or blending it into level 1, would
	// show in the pixel below.
	for (int y = 0; y < 2; ++y)
		memset((uint8_t *)lr.pBits + y * lr.Pitch, 0xff, 8);
	mip->UnlockRect(0);
	const DWORD level1 = D3DCOLOR_XRGB(20, 40, 150);
	mip->LockRect(1, &lr, nullptr, 0);
	memcpy(lr.pBits, &level1, 4);
	mip->UnlockRect(1);
	dev->SetTexture(0, mip);
	// The sampler still has linear min, mag and mip filters from the last round above. At four
	// texels a pixel the level of detail lies past level 1, so the linear mip filter has no second
	// level to blend in and the plain level 1 colour is expected.
	FullQuad(dev, 0xffffffff, 0, 0.125f, 0.125f, 128.125f, 128.125f);
	EXPECT_RGB(Pixel(30, 30), level1, 1);
	dev->SetTexture(0, nullptr);
	mip->Release();
	t->Release();
}

// Texture coordinates generated from camera-space positions, normals and reflection vectors, and
// the texture transform (two coordinates translated, three projected). The quad covers camera
// space x, y 0..1 at depth 0.5; a 2x2 texture sampled at point shows which coordinates reached it.
TEST_F(Pipeline, TexCoordGenerationAndTransforms)
{
	const DWORD R = D3DCOLOR_XRGB(255, 0, 0), G = D3DCOLOR_XRGB(0, 255, 0), B = D3DCOLOR_XRGB(0, 0, 255),
	            Wh = D3DCOLOR_XRGB(255, 255, 255);
	const DWORD texels[4] = {R, G, B, Wh};
	IDirect3DTexture9 *t = MakeTexture(dev, 2, 2, {R, G, B, Wh});
	dev->SetTexture(0, t);
	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
	dev->SetRenderState(D3DRS_LIGHTING, FALSE);
	dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	// The projection flips y and the world matrices vary, so culling is off and the winding of the
	// strip does not matter.
	dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
	D3DMATRIX proj = Identity();
	// Maps camera x from 0..1 to -1..1 and y from 0..1 to 1..-1, so camera (0, 0) is the top left
	// of the target and (1, 1) the bottom right. w stays 1, so the texture coordinates are
	// interpolated linearly on screen.
	proj._11 = 2, proj._41 = -1, proj._22 = -2, proj._42 = 1, proj._33 = 0.01f;
	dev->SetTransform(D3DTS_PROJECTION, &proj);
	D3DXMATRIX view, scale2, rot90;
	// Moves a quad centred on the world origin to camera x and y of 0..1 at depth 0.5. As this is
	// not the identity, coordinates generated from world space by mistake would be off by half a
	// texture.
	D3DXMatrixTranslation(&view, 0.5f, 0.5f, 0.5f);
	D3DXMatrixScaling(&scale2, 2, 2, 2);
	D3DXMatrixRotationZ(&rot90, (float)M_PI / 2);
	dev->SetTransform(D3DTS_VIEW, &view);
	struct V
	{
		// q is the third texture coordinate. It is part of every vertex, but the format declares
		// it in the projected case only; elsewhere the stride sizeof(V) steps over it.
		float x, y, z, nx, ny, nz, u, v, q;
	};
	using UV = std::function<void(float cx, float cy, float &u, float &v)>;
	struct Case
	{
		const char *name;
		// tci is the whole TEXCOORDINDEX value: 0 passes coordinate set 0 through, while a
		// D3DTSS_TCI flag replaces it with generated coordinates. fvfSize is the format flag for
		// two or three coordinates.
		DWORD tci, flags, fvfSize;
		// Points at matrices declared in the test, which therefore have to outlive the table.
		const D3DMATRIX *world;
		D3DMATRIX tex;
		float nx, ny, nz; // the normal of every vertex
		UV uv;            // the coordinates sampled at a vertex of camera position (cx, cy)
		BOOL localViewer = TRUE;
	};
	D3DMATRIX shiftU = Identity(), shiftU4 = Identity();
	shiftU._31 = 0.5f;  // two coordinates are padded (u, v, 1, 0): the third row translates
	shiftU4._41 = 0.5f; // generated ones are (x, y, z, 1): the fourth row does
	D3DMATRIX id = Identity();
	// In the normal case, the quarter turn about z takes (x, y) to (-y, x), so the normal (0.25,
	// -0.75) becomes (0.75, 0.25) in camera space. Those two numbers are the expected coordinates,
	// and an unrotated normal would land in another texel.
	Case cases[] = {
	    {"passed through", 0, 0, D3DFVF_TEXCOORDSIZE2(0), &id, id, 0, 0, -1,
	     [](float cx, float cy, float &u, float &v) { u = cx, v = cy; }},
	    {"count2 translated", 0, D3DTTFF_COUNT2, D3DFVF_TEXCOORDSIZE2(0), &id, shiftU, 0, 0, -1,
	     [](float cx, float cy, float &u, float &v) { u = cx + 0.5f, v = cy; }},
	    {"count3 projected", 0, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED, D3DFVF_TEXCOORDSIZE3(0), &id, id, 0, 0,
	     -1, [](float cx, float cy, float &u, float &v) { u = cx, v = cy; }},
	    {"camera-space position", D3DTSS_TCI_CAMERASPACEPOSITION, 0, D3DFVF_TEXCOORDSIZE2(0), &scale2, id, 0,
	     0, -1, [](float cx, float cy, float &u, float &v) { u = cx, v = cy; }},
	    {"camera-space position translated", D3DTSS_TCI_CAMERASPACEPOSITION, D3DTTFF_COUNT2,
	     D3DFVF_TEXCOORDSIZE2(0), &id, shiftU4, 0, 0, -1,
	     [](float cx, float cy, float &u, float &v) { u = cx + 0.5f, v = cy; }},
	    {"camera-space normal", D3DTSS_TCI_CAMERASPACENORMAL, 0, D3DFVF_TEXCOORDSIZE2(0), &rot90, id, 0.25f,
	     -0.75f, -1, [](float, float, float &u, float &v) { u = 0.75f, v = 0.25f; }},
	    {"camera-space reflection", D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, 0, D3DFVF_TEXCOORDSIZE2(0), &id,
	     id, 0, 0, -1,
	     [](float cx, float cy, float &u, float &v) {
		     // With the normal (0, 0, -1), reflection only reverses the z of the direction from
		     // eye to vertex, so x and y of that unit vector are the coordinates. The 0.25 is the
		     // depth 0.5 squared; at corner (1, 1) the length is 1.5 and both coordinates are
		     // 0.67.
		     float len = std::sqrt(cx * cx + cy * cy + 0.25f);
		     u = cx / len, v = cy / len;
	     }},
	    // Without a local viewer the eye direction is (0, 0, 1) at every vertex.
	    {"camera-space reflection, distant viewer", D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, 0,
	     D3DFVF_TEXCOORDSIZE2(0), &id, id, 0.25f, 0.5f, -1,
	     [](float, float, float &u, float &v) {
		     // From R = E - 2 (E.N) N with E = (0, 0, 1) and the normal scaled to unit length. The
		     // squared length is 1.3125, giving u = 0.5 / 1.3125 = 0.38 and v = 0.76 over the
		     // whole quad.
		     float len = std::sqrt(0.25f * 0.25f + 0.5f * 0.5f + 1.f), k = 2 / len; // -2 (E.N) / |N|
		     u = k * 0.25f / len, v = k * 0.5f / len;
	     },
	     FALSE},
	};
	const float cam[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// World positions that land on the camera corners under this world matrix.
		D3DXMATRIX inv;
		// Undoing the world matrix beforehand keeps the picture in the same place in each case, so
		// the same pixels can be checked. A world matrix must therefore be invertible.
		D3DXMatrixInverse(&inv, nullptr, (const D3DXMATRIX *)c.world);
		V q[4];
		float cu[4], cv[4];
		for (int i = 0; i < 4; ++i) {
			// Taking off 0.5 cancels the view's translation. Under the scale by 2, corner (1, 1)
			// starts as (0.5, 0.5, 0) and is stored as (0.25, 0.25, 0); world and view then bring
			// it to (1, 1, 0.5).
			D3DXVECTOR3 p(cam[i][0] - 0.5f, cam[i][1] - 0.5f, 0), w;
			D3DXVec3TransformCoord(&w, &p, &inv);
			// Source coordinates: the camera position (times 2 with q = 2 for the projected case)
			// where they are passed through; otherwise nonsense that must not be used.
			float k = c.fvfSize == (DWORD)D3DFVF_TEXCOORDSIZE3(0) ? 2.f : 1.f;
			q[i] = {w.x, w.y, w.z, c.nx, c.ny, c.nz, cam[i][0] * k, cam[i][1] * k, k};
			// If the generated coordinates were ignored, all four vertices would have (0.9, 0.9)
			// and the quad would be plain white.
			if (c.tci)
				q[i].u = q[i].v = 0.9f;
			// The expected coordinates are worked out at the corners alone, as the device
			// generates them per vertex and interpolates between.
			c.uv(cam[i][0], cam[i][1], cu[i], cv[i]);
		}
		dev->SetTransform(D3DTS_WORLD, c.world);
		dev->SetTransform(D3DTS_TEXTURE0, &c.tex);
		dev->SetRenderState(D3DRS_LOCALVIEWER, c.localViewer);
		ASSERT_EQ(dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, c.tci), D3D_OK);
		ASSERT_EQ(dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, c.flags), D3D_OK);
		dev->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1 | c.fvfSize);
		// Stops a draw that leaves pixels uncovered from passing on the picture of the case
		// before.
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
		ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V)), D3D_OK);
		int checked = 0;
		for (int py : {12, 24, 40, 52})
			for (int px : {12, 24, 40, 52}) {
				// Interpolated across the strip's triangles (0, 1, 2) and (1, 2, 3).
				float a = (px + 0.5f) / W, b = (py + 0.5f) / H, u, v;
				// The diagonal from corner 1 to corner 2 parts the two triangles, and each has its
				// own linear gradient. This matters for the reflection: at the centre the
				// interpolated u is 0.447, while the formula evaluated there would give 0.577, in
				// the other texel.
				if (a + b <= 1)
					u = cu[0] + a * (cu[1] - cu[0]) + b * (cu[2] - cu[0]),
					v = cv[0] + a * (cv[1] - cv[0]) + b * (cv[2] - cv[0]);
				else
					u = cu[3] + (1 - a) * (cu[2] - cu[3]) + (1 - b) * (cu[1] - cu[3]),
					v = cv[3] + (1 - a) * (cv[2] - cv[3]) + (1 - b) * (cv[1] - cv[3]);
				// Translated coordinates reach 1.5, and the sampler wraps by default, so the whole
				// part is dropped.
				u -= std::floor(u), v -= std::floor(v);
				if (std::abs(u - 0.5f) < 0.03f || std::abs(v - 0.5f) < 0.03f || u < 0.03f || v < 0.03f ||
				    u > 0.97f || v > 0.97f)
					continue; // too near a texel edge to tell
				SCOPED_TRACE(testing::Message() << "at " << px << "," << py);
				EXPECT_RGB(Pixel(px, py), texels[(v >= 0.5f) * 2 + (u >= 0.5f)], 1);
				++checked;
			}
		// Most of the grid could be skipped as too near an edge, so at least half of the 16 points
		// must really have been compared.
		EXPECT_GE(checked, 8);
	}
	D3DMATRIX id2 = Identity();
	dev->SetRenderState(D3DRS_LOCALVIEWER, TRUE);
	dev->SetTransform(D3DTS_TEXTURE0, &id2);
	dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
	dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
	dev->SetTexture(0, nullptr);
	t->Release();
}

// Lighting against Direct3D's formulas: a quad at depth 100 lit by a light at the origin on the
// axis through its centre, so that all four vertices get the same colour.
TEST_F(Pipeline, LightingMatchesFormula)
{
	struct V
	{
		float x, y, z, nx, ny, nz;
		DWORD c;
	};
	const DWORD vcD = D3DCOLOR_XRGB(0x66, 0x99, 0xcc);
	const C vc = FromD(vcD);
	V q[4] = {{-32, 32, 100, 0, 0, -1, vcD},
	          {32, 32, 100, 0, 0, -1, vcD},
	          {-32, -32, 100, 0, 0, -1, vcD},
	          {32, -32, 100, 0, 0, -1, vcD}};
	// The distance from the light to each corner, about 109.8, and the cosine between the light's
	// ray and the normal, about 0.911. All the corners share both values, which makes one expected
	// colour enough.
	const float d = std::sqrt(2 * 32.f * 32 + 100 * 100), nl = 100 / d;
	// Local viewer, light straight along +z: H = norm(L + V) with V towards the camera.
	float hx = -32 / d, hy = -32 / d, hz = -1 - 100 / d, hl = std::sqrt(hx * hx + hy * hy + hz * hz);
	// The normal is (0, 0, -1), so N.H is just -z of the normalized half vector, about 0.978.
	// Raised to the material's power of 20, it leaves about 0.63 of the specular.
	const float nhLocal = -hz / hl;
	auto spot = [&](float theta, float phi, float falloff) {
		// The light shines along the quad's axis, so nl is also the cosine between the spot's axis
		// and a corner. With theta 0.6 and phi 1 the half-angle cosines are 0.955 and 0.878, so
		// the factor is 0.43, or 0.185 with a falloff of 2.
		float ci = std::cos(theta / 2), co = std::cos(phi / 2);
		return nl > ci ? 1.f : nl <= co ? 0.f : std::pow((nl - co) / (ci - co), falloff);
	};
	D3DMATRIX id = Identity(), proj = Identity();
	// An orthographic view 64 units wide, so the quad from -32 to 32 fills the target at any
	// depth. Depth 100 becomes 0.1.
	proj._11 = proj._22 = 2.f / 64, proj._33 = 1.f / 1000;
	dev->SetTransform(D3DTS_WORLD, &id);
	dev->SetTransform(D3DTS_VIEW, &id);
	dev->SetTransform(D3DTS_PROJECTION, &proj);
	// Lighting is not switched on here because Direct3D 9 enables it by default.
	dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
	dev->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
	const D3DCOLORVALUE md = {1.f, 0.8f, 0.6f, 1.f}, ms = {0.5f, 1.f, 0.25f, 1.f};
	struct Case
	{
		const char *name;
		D3DLIGHTTYPE type; // 0: no light
		float att0, att1, att2, range, theta, phi, falloff;
		float lightAmbient;
		DWORD ambient; // the AMBIENT render state
		// These choose whether the diffuse and ambient reflectances come from the material or from
		// the vertex colour; the light's own colours stay the same.
		DWORD diffuseSource, ambientSource;
		bool specular, localViewer;
		C want;
	};
	const C ga = FromD(D3DCOLOR_XRGB(100, 150, 200)), maC = {0.5f, 1.f, 0.25f, 1.f}, meC = {0.1f, 0, 0.2f, 0};
	const C mdC = {md.r, md.g, md.b, 1}, msC = {ms.r, ms.g, ms.b, 1};
	const D3DLIGHTTYPE none = (D3DLIGHTTYPE)0, dir = D3DLIGHT_DIRECTIONAL, pt = D3DLIGHT_POINT,
	                   sp = D3DLIGHT_SPOT;
	const DWORD MAT = D3DMCS_MATERIAL, COL = D3DMCS_COLOR1, amb = D3DCOLOR_XRGB(100, 150, 200);
	// Every sum starts with the emissive colour. Directional cases have N.L = 1, so no nl appears.
	// The range of 100 is shorter than the 109.8 to the corners, and that case, like the one
	// outside the cone, has a light ambient of 0.5 that must vanish along with the diffuse. Local
	// and distant viewers differ in blue, 244 against 255, as red and green saturate.
	Case cases[] = {
	    {"ambient state times material ambient", none, 1, 0, 0, 1000, 0, 0, 0, 0, amb, MAT, MAT, false, true,
	     meC + maC * ga},
	    {"ambient from the vertex colour", none, 1, 0, 0, 1000, 0, 0, 0, 0, amb, MAT, COL, false, true,
	     meC + vc * ga},
	    {"diffuse from the vertex colour", dir, 1, 0, 0, 1000, 0, 0, 0, 0, 0, COL, MAT, false, true,
	     meC + vc},
	    {"diffuse from the material", dir, 1, 0, 0, 1000, 0, 0, 0, 0, 0, MAT, MAT, false, true, meC + mdC},
	    {"specular, distant viewer", dir, 1, 0, 0, 1000, 0, 0, 0, 0, 0, MAT, MAT, true, false,
	     meC + mdC + msC},
	    {"specular, local viewer", dir, 1, 0, 0, 1000, 0, 0, 0, 0, 0, MAT, MAT, true, true,
	     meC + mdC + msC * std::pow(nhLocal, 20.f)},
	    {"specular disabled", dir, 1, 0, 0, 1000, 0, 0, 0, 0, 0, MAT, MAT, false, false, meC + mdC},
	    {"point, constant attenuation", pt, 2, 0, 0, 1000, 0, 0, 0, 0, 0, MAT, MAT, false, true,
	     meC + mdC * (nl / 2)},
	    {"point, linear attenuation", pt, 0, 0.02f, 0, 1000, 0, 0, 0, 0, 0, MAT, MAT, false, true,
	     meC + mdC * (nl / (0.02f * d))},
	    {"point, quadratic attenuation", pt, 0, 0, 0.0001f, 1000, 0, 0, 0, 0, 0, MAT, MAT, false, true,
	     meC + mdC * (nl / (0.0001f * d * d))},
	    {"point, all three", pt, 0.5f, 0.01f, 0.00005f, 1000, 0, 0, 0, 0, 0, MAT, MAT, false, true,
	     meC + mdC * (nl / (0.5f + 0.01f * d + 0.00005f * d * d))},
	    {"point, out of range", pt, 1, 0, 0, 100, 0, 0, 0, 0.5f, 0, MAT, MAT, false, true, meC},
	    {"spot, inside the inner cone", sp, 1, 0, 0, 1000, 1.f, 1.2f, 1, 0, 0, MAT, MAT, false, true,
	     meC + mdC * nl},
	    {"spot, outside the outer cone", sp, 1, 0, 0, 1000, 0.2f, 0.4f, 1, 0.5f, 0, MAT, MAT, false, true,
	     meC},
	    {"spot, falloff 1", sp, 1, 0, 0, 1000, 0.6f, 1.f, 1, 0, 0, MAT, MAT, false, true,
	     meC + mdC * (nl * spot(0.6f, 1.f, 1))},
	    {"spot, falloff 2 with light ambient", sp, 1, 0, 0, 1000, 0.6f, 1.f, 2, 0.5f, 0, MAT, MAT, false,
	     true, meC + (mdC * nl + maC * 0.5f) * spot(0.6f, 1.f, 2)},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		D3DMATERIAL9 mat = {};
		mat.Diffuse = md;
		mat.Ambient = {maC.r, maC.g, maC.b, 1};
		mat.Emissive = {meC.r, meC.g, meC.b, 0};
		mat.Specular = ms;
		mat.Power = 20;
		dev->SetMaterial(&mat);
		dev->SetRenderState(D3DRS_AMBIENT, c.ambient);
		dev->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, c.diffuseSource);
		dev->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, c.ambientSource);
		dev->SetRenderState(D3DRS_SPECULARENABLE, c.specular);
		dev->SetRenderState(D3DRS_LOCALVIEWER, c.localViewer);
		// Light 0 keeps its enabled state between cases, so the cases without a light have to turn
		// it off explicitly.
		dev->LightEnable(0, c.type != none);
		if (c.type != none) {
			// Zeroed first, which also places the light at the origin, where the distance and the
			// half vector above assume it to be. A directional light ignores position, range and
			// attenuation.
			D3DLIGHT9 l = {};
			l.Type = c.type;
			l.Diffuse = {1, 1, 1, 1};
			l.Specular = {1, 1, 1, 1};
			l.Ambient = {c.lightAmbient, c.lightAmbient, c.lightAmbient, 1};
			l.Direction = {0, 0, 1};
			l.Range = c.range;
			l.Attenuation0 = c.att0, l.Attenuation1 = c.att1, l.Attenuation2 = c.att2;
			l.Theta = c.theta, l.Phi = c.phi, l.Falloff = c.falloff;
			ASSERT_EQ(dev->SetLight(0, &l), D3D_OK);
		}
		dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.f, 0);
		ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V)), D3D_OK);
		EXPECT_RGB(Pixel(32, 32), Rgb(c.want), 2);
		// A second pixel near a corner: all vertices should be lit alike, so a colour that varies
		// across the quad would fail at one of the two.
		EXPECT_RGB(Pixel(3, 60), Rgb(c.want), 2);
	}
}

// Fog per vertex (interpolated, not recomputed per pixel), by range, and for pre-transformed
// vertices from the specular alpha; red fogged towards blue.
TEST_F(Pipeline, FogSourcesAndRange)
{
	struct V
	{
		float x, y, z;
		DWORD c;
	};
	struct Case
	{
		const char *name;
		DWORD vertexMode, tableMode;
		bool range, perspective, pretransformed;
		float start, end, density;
		// When the two depths differ, the fog factor varies across the quad, which separates
		// interpolated vertex fog from fog computed for each pixel.
		float zLeft, zRight; // camera depth of the quad's left and right edges
		float fog;           // the factor kept of the vertex colour at the centre
	};
	// Distance from the eye to a corner, about 109.8 against a depth of 100. Linear fog from 0 to
	// 200 then keeps 0.45 by range and 0.5 by depth.
	const float dRange = std::sqrt(2 * 32.f * 32 + 100 * 100);
	// How far across the quad the centre of pixel 32 lies. In the first case the factor runs from
	// 0.951 on the left to 0.129 on the right, giving 0.53 here; evaluating the exponential at
	// this pixel's depth of 21.3 would give 0.34.
	const float mid = 32.5f / 64;
	Case cases[] = {
	    {"vertex exp interpolated", D3DFOG_EXP, D3DFOG_NONE, false, false, false, 0, 0, 0.05f, 1, 41,
	     std::exp(-0.05f) + mid * (std::exp(-0.05f * 41) - std::exp(-0.05f))},
	    {"vertex linear by range", D3DFOG_LINEAR, D3DFOG_NONE, true, false, false, 0, 200, 0, 100, 100,
	     (200 - dRange) / 200},
	    {"vertex linear by depth", D3DFOG_LINEAR, D3DFOG_NONE, false, false, false, 0, 200, 0, 100, 100,
	     0.5f},
	    {"table fog ignores range", D3DFOG_NONE, D3DFOG_LINEAR, true, true, false, 2, 18, 0, 10, 10, 0.5f},
	    {"pretransformed: specular alpha", D3DFOG_NONE, D3DFOG_NONE, false, false, true, 0, 40, 0, 0, 0,
	     0x40 / 255.f},
	    {"pretransformed: specular alpha whatever the vertex mode", D3DFOG_LINEAR, D3DFOG_NONE, false, false,
	     true, 0, 40, 0, 0, 0, 0x40 / 255.f},
	};
	D3DMATRIX id = Identity(), ortho = Identity();
	// With an orthographic projection w is 1 everywhere, so the vertex fog factors are
	// interpolated linearly on screen, as the expected value assumes.
	ortho._11 = ortho._22 = 2.f / 64, ortho._33 = 1.f / 1000;
	D3DXMATRIX persp;
	// Used for the table fog case, where w equals the camera depth. Depth 10 between a start of 2
	// and an end of 18 gives (18 - 10) / 16 = 0.5.
	D3DXMatrixPerspectiveFovLH(&persp, 1.2f, 1.f, 1.f, 100.f);
	dev->SetTransform(D3DTS_WORLD, &id);
	dev->SetTransform(D3DTS_VIEW, &id);
	dev->SetRenderState(D3DRS_LIGHTING, FALSE);
	dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
	dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
	dev->SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR_XRGB(0, 0, 255));
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.f, 0);
		dev->SetTransform(D3DTS_PROJECTION, c.perspective ? &persp : &ortho);
		dev->SetRenderState(D3DRS_FOGVERTEXMODE, c.vertexMode);
		dev->SetRenderState(D3DRS_FOGTABLEMODE, c.tableMode);
		dev->SetRenderState(D3DRS_RANGEFOGENABLE, c.range);
		dev->SetRenderState(D3DRS_FOGSTART, F2DW(c.start));
		dev->SetRenderState(D3DRS_FOGEND, F2DW(c.end));
		dev->SetRenderState(D3DRS_FOGDENSITY, F2DW(c.density));
		if (c.pretransformed) {
			// The specular alpha is itself the share of the vertex colour that is kept: 0x40
			// leaves red 64 and blue 191. The start and end set above must have no influence.
			FullQuad(dev, D3DCOLOR_XRGB(255, 0, 0), D3DCOLOR_ARGB(0x40, 0, 0, 0));
		} else {
			// At depth 10 the perspective view reaches about 6.8 units from the axis, so a
			// half-width of 10 covers the target. The orthographic view needs exactly 32.
			float e = c.perspective ? 10.f : 32.f;
			V q[4] = {{-e, e, c.zLeft, 0xffff0000},
			          {e, e, c.zRight, 0xffff0000},
			          {-e, -e, c.zLeft, 0xffff0000},
			          {e, -e, c.zRight, 0xffff0000}};
			dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
			ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V)), D3D_OK);
		}
		// Fog mixes f * vertex colour + (1 - f) * fog colour. With pure red and pure blue, the red
		// channel shows f and the blue channel 1 - f.
		EXPECT_RGB(Pixel(32, 32), D3DCOLOR_XRGB(Byte(c.fog), 0, Byte(1 - c.fog)), 2);
	}
}

// Separate alpha blending on an A8R8G8B8 target read back with GetRenderTargetData: colour and
// alpha each with their own factors and operation.
TEST_F(Pipeline, SeparateAlphaBlendOnAnAlphaTarget)
{
	IDirect3DTexture9 *rt = nullptr;
	ASSERT_EQ(
	    dev->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
	    D3D_OK);
	IDirect3DSurface9 *surf = nullptr, *bb = nullptr, *sys = nullptr;
	rt->GetSurfaceLevel(0, &surf);
	// Kept so that the original target can be put back at the end. GetRenderTarget adds a
	// reference, which is released there too.
	dev->GetRenderTarget(0, &bb);
	// GetRenderTargetData copies to a system-memory surface, which must match the target in size
	// and format.
	ASSERT_EQ(dev->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr),
	          D3D_OK);
	ASSERT_EQ(dev->SetRenderTarget(0, surf), D3D_OK);
	dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
	const DWORD dstD = D3DCOLOR_ARGB(0x80, 0x40, 0x80, 0xc0), srcD = D3DCOLOR_ARGB(0x40, 0xff, 0x20, 0x60);
	const C S = FromD(srcD), Dst = FromD(dstD);
	// Returns the factor for all four channels, so the alpha equation can use the .a of the same
	// result; for D3DBLEND_SRCCOLOR that is the source alpha. A factor without a case of its own
	// counts as zero, so a new table entry may need one here.
	auto factor = [&](DWORD f) {
		switch (f) {
		case D3DBLEND_ZERO:
			return Splat(0);
		case D3DBLEND_ONE:
			return Splat(1);
		case D3DBLEND_SRCALPHA:
			return Splat(S.a);
		case D3DBLEND_INVSRCALPHA:
			return Splat(1 - S.a);
		case D3DBLEND_DESTALPHA:
			return Splat(Dst.a);
		case D3DBLEND_SRCCOLOR:
			return S;
		default:
			return Splat(0);
		}
	};
	// s and d arrive already multiplied by their factors. Direct3D ignores the factors for MIN and
	// MAX, so this matches as long as such table entries use D3DBLEND_ONE, as "alpha maximum"
	// does: max(0.25, 0.50) = 0.50.
	auto op = [](DWORD o, float s, float d) {
		switch (o) {
		case D3DBLENDOP_SUBTRACT:
			return s - d;
		case D3DBLENDOP_REVSUBTRACT:
			return d - s;
		case D3DBLENDOP_MIN:
			return std::min(s, d);
		case D3DBLENDOP_MAX:
			return std::max(s, d);
		default:
			return s + d;
		}
	};
	struct Case
	{
		const char *name;
		BOOL separate;
		// The first case also sets alpha factors of one and one, which must be ignored while
		// separate is off. Alpha is then 0.25 * 0.25 + 0.50 * 0.75, about 0.44, where the separate
		// equation of the second case gives 0.75.
		DWORD src, dst, opC, srcA, dstA, opA;
	} cases[] = {
	    {"not separate: alpha blends like colour", FALSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
	     D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD},
	    {"alpha added", TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, D3DBLEND_ONE,
	     D3DBLEND_ONE, D3DBLENDOP_ADD},
	    {"alpha kept", TRUE, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, D3DBLEND_ZERO, D3DBLEND_ONE,
	     D3DBLENDOP_ADD},
	    {"alpha reverse subtracted", TRUE, D3DBLEND_SRCCOLOR, D3DBLEND_DESTALPHA, D3DBLENDOP_SUBTRACT,
	     D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT},
	    {"alpha maximum", TRUE, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ONE,
	     D3DBLENDOP_MAX},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Blending changes the destination, so each case must start again from the known colour
		// and alpha.
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, dstD, 1.f, 0);
		dev->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, c.separate);
		dev->SetRenderState(D3DRS_SRCBLEND, c.src);
		dev->SetRenderState(D3DRS_DESTBLEND, c.dst);
		dev->SetRenderState(D3DRS_BLENDOP, c.opC);
		dev->SetRenderState(D3DRS_SRCBLENDALPHA, c.srcA);
		dev->SetRenderState(D3DRS_DESTBLENDALPHA, c.dstA);
		dev->SetRenderState(D3DRS_BLENDOPALPHA, c.opA);
		// Its own quad, because FullQuad is sized for the 64 by 64 target and this one is 8 by 8.
		TLVertex q[4] = {{-0.5f, -0.5f, 0, 1, srcD, 0, 0, 0},
		                 {7.5f, -0.5f, 0, 1, srcD, 0, 0, 0},
		                 {-0.5f, 7.5f, 0, 1, srcD, 0, 0, 0},
		                 {7.5f, 7.5f, 0, 1, srcD, 0, 0, 0}};
		dev->SetFVF(kTLFvf);
		ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TLVertex)), D3D_OK);
		ASSERT_EQ(dev->GetRenderTargetData(surf, sys), D3D_OK);
		D3DLOCKED_RECT lr;
		ASSERT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
		// The pixel in row 4 and column 4. Pitch counts bytes, so the row is found through a byte
		// pointer before the cast to DWORD.
		DWORD got = ((DWORD *)((uint8_t *)lr.pBits + 4 * lr.Pitch))[4];
		sys->UnlockRect();
		C fs = factor(c.src), fd = factor(c.dst);
		// With separate blending off, the alpha channel follows the colour factors and operation.
		DWORD sa = c.separate ? c.srcA : c.src, da = c.separate ? c.dstA : c.dst,
		      oa = c.separate ? c.opA : c.opC;
		// May leave 0..1; the comparisons clamp it. In the reverse subtract case green is 0.016 -
		// 0.25, expected as 0, while alpha is 0.50 - 0.25 = 0.25.
		C want = {op(c.opC, S.r * fs.r, Dst.r * fd.r), op(c.opC, S.g * fs.g, Dst.g * fd.g),
		          op(c.opC, S.b * fs.b, Dst.b * fd.b), op(oa, S.a * factor(sa).a, Dst.a * factor(da).a)};
		EXPECT_RGB(got, Rgb(want), 2);
		EXPECT_NEAR((int)(got >> 24), Byte(want.a), 2) << std::hex << "got 0x" << got;
	}
	dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
	// The original target goes back first, so the texture's surface is no longer bound when its
	// references are released.
	dev->SetRenderTarget(0, bb);
	sys->Release();
	surf->Release();
	bb->Release();
	rt->Release();
}

// Gouraud interpolation, wireframe fill, and the depth comparisons with depth writes off.
TEST_F(Pipeline, ShadingFillAndDepthFunctions)
{
	dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	dev->SetFVF(kTLFvf);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
	const DWORD red = D3DCOLOR_XRGB(255, 0, 0), blue = D3DCOLOR_XRGB(0, 0, 255);
	TLVertex g[4] = {{-0.5f, -0.5f, 0, 1, red, 0, 0, 0},
	                 {W - 0.5f, -0.5f, 0, 1, blue, 0, 0, 0},
	                 {-0.5f, H - 0.5f, 0, 1, red, 0, 0, 0},
	                 {W - 0.5f, H - 0.5f, 0, 1, blue, 0, 0, 0}};
	ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, g, sizeof(TLVertex)), D3D_OK);
	for (int x : {5, 31, 50}) {
		SCOPED_TRACE(testing::Message() << "gouraud at x " << x);
		// Red falls and blue rises linearly from the left edge to the right. At x = 31, t is
		// 0.492, so red is 129 and blue 126.
		float t = (x + 0.5f) / W;
		EXPECT_RGB(Pixel(x, 20), D3DCOLOR_XRGB(Byte(1 - t), 0, Byte(t)), 2);
	}
	// Wireframe: the three edges of a triangle, nothing inside.
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
	dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
	// The long edge runs along x + y = 64, so (32, 32) lies on it, while (20, 20) is well inside
	// and at least 12 pixels from the other two edges.
	TLVertex tri[3] = {{8, 8, 0, 1, red, 0, 0, 0}, {56, 8, 0, 1, red, 0, 0, 0}, {8, 56, 0, 1, red, 0, 0, 0}};
	ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(TLVertex)), D3D_OK);
	// Looks one pixel to each side across the line, because the exact row or column a line is
	// rasterized to may differ by one. vertical says that the edge runs down the target, so the
	// search moves in x.
	auto near = [&](int x, int y, bool vertical) {
		for (int d = -1; d <= 1; ++d)
			if (Pixel(vertical ? x + d : x, vertical ? y : y + d) & 0xff0000)
				return true;
		return false;
	};
	EXPECT_TRUE(near(30, 8, false));  // top edge
	EXPECT_TRUE(near(8, 30, true));   // left edge
	EXPECT_TRUE(near(32, 32, false)); // diagonal
	EXPECT_EQ(Pixel(20, 20) & 0xffffff, 0u);
	dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
	// The same triangle without a clear: the pixel that stayed black must now be red, which shows
	// that the fill mode, not a missing triangle, had left it empty.
	dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(TLVertex));
	EXPECT_RGB(Pixel(20, 20), red, 1);

	// Depth functions against a buffer cleared to 0.5: three columns at depths 0.25, 0.5, 0.75.
	// Writes are off, so a full quad at 0.5 with EQUAL passes everywhere afterwards.
	dev->SetRenderState(D3DRS_ZENABLE, TRUE);
	dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
	struct Case
	{
		const char *name;
		DWORD func;
		bool pass[3]; // for 0.25, 0.5, 0.75
	} cases[] = {
	    {"less", D3DCMP_LESS, {true, false, false}},
	    {"less or equal", D3DCMP_LESSEQUAL, {true, true, false}},
	    {"greater", D3DCMP_GREATER, {false, false, true}},
	    {"greater or equal", D3DCMP_GREATEREQUAL, {false, true, true}},
	    {"equal", D3DCMP_EQUAL, {false, true, false}},
	    {"not equal", D3DCMP_NOTEQUAL, {true, false, true}},
	    {"always", D3DCMP_ALWAYS, {true, true, true}},
	    {"never", D3DCMP_NEVER, {false, false, false}},
	};
	const float depth[3] = {0.25f, 0.5f, 0.75f};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// The depth of 0.5 is what each column is compared with, the column's own depth being on
		// the left: "less" passes for 0.25 because 0.25 < 0.5.
		dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0.5f, 0);
		ASSERT_EQ(dev->SetRenderState(D3DRS_ZFUNC, c.func), D3D_OK);
		for (int i = 0; i < 3; ++i) {
			// Columns are 21 pixels wide, covering 0 to 20, 21 to 41 and 42 to 62. The checks at i
			// * 21 + 10 fall in the middle of each.
			float x0 = i * 21 - 0.5f, x1 = x0 + 21;
			TLVertex q[4] = {{x0, -0.5f, depth[i], 1, red, 0, 0, 0},
			                 {x1, -0.5f, depth[i], 1, red, 0, 0, 0},
			                 {x0, H - 0.5f, depth[i], 1, red, 0, 0, 0},
			                 {x1, H - 0.5f, depth[i], 1, red, 0, 0, 0}};
			ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TLVertex)), D3D_OK);
		}
		for (int i = 0; i < 3; ++i) {
			SCOPED_TRACE(testing::Message() << "column " << i);
			// A column that fails the comparison keeps the cleared black.
			EXPECT_RGB(Pixel(i * 21 + 10, 30), c.pass[i] ? red : 0u, 1);
		}
		// Probes the depth buffer through a draw. Under "always" the first column passed at 0.25;
		// had it been written, the blue quad at 0.5 would fail there. The probe covers rows 40 and
		// below, and the next round sets its own comparison again.
		dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL);
		TLVertex q[4] = {{-0.5f, 40 - 0.5f, 0.5f, 1, blue, 0, 0, 0},
		                 {W - 0.5f, 40 - 0.5f, 0.5f, 1, blue, 0, 0, 0},
		                 {-0.5f, H - 0.5f, 0.5f, 1, blue, 0, 0, 0},
		                 {W - 0.5f, H - 0.5f, 0.5f, 1, blue, 0, 0, 0}};
		dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TLVertex));
		for (int i = 0; i < 3; ++i) {
			SCOPED_TRACE(testing::Message() << "depth untouched in column " << i);
			EXPECT_RGB(Pixel(i * 21 + 10, 50), blue, 1);
		}
	}
}

} // namespace
