// g_particle_desc.cpp: particle descriptions read from script tables, and the descriptor
// readers shared with game-object motions.
#include "gfx/g_particle.h"

#include "gfx/g_texturRES.h"
#include "lua/LUA_args.h"
#include "lua/LUA_tableReader.h"
#include "sys/dbg_console.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Turns script tables into particle descriptions. G_ParticleDescRead walks a table key by key,
// picks the target by whole name or by a contained word, and hands nested tables to ParseDesc,
// which fills one descriptor through the ReadPair overload for its value type. They all move one
// shared LUA_CTableReader forward, so the order of calls matters. Where a descriptor is finished
// here, its units or ranges are corrected first and Finish comes last. The functions outside the
// unnamed namespaces give other code the same parser.
const float kDegToRad = 3.14159265358979323846f / 180.0f;

// A number truncated to an int, clamped to the int range (NaN: 0).
int TruncInt(float v)
{
	if (std::isnan(v))
		return 0;
	// 2147483647 has no float of its own and rounds to 2147483648; the next float below that is
	// 2147483520, so whatever passes this test fits an int.
	if (v >= 2147483647.0f)
		return 2147483647;
	if (v <= -2147483648.0f)
		return -2147483647 - 1;
	return (int)v;
}

// Value pairs {base, spread}; a missing spread equals the base.
void ReadPair(LUA_CTableReader &r, TCModValueRange<float> *v)
{
	r.GetRange(&v->base, &v->spread);
}
void ReadPair(LUA_CTableReader &r, TCModValueRange<int> *v)
{
	float a = 0, b = 0;
	r.GetRange(&a, &b);
	v->base = TruncInt(a);
	v->spread = TruncInt(b);
}
void ReadPair(LUA_CTableReader &r, TCModValueRange<D3DXVECTOR3> *v)
{
	float a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
	r.GetFloatArrayPair(3, a, b);
	v->base = D3DXVECTOR3(a[0], a[1], a[2]);
	v->spread = D3DXVECTOR3(b[0], b[1], b[2]);
}
void ReadPair(LUA_CTableReader &r, TCModValueRange<D3DXCOLOR> *v)
{
	float a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
	r.GetFloatArrayPair(4, a, b);
	v->base = D3DXCOLOR(a[0], a[1], a[2], a[3]);
	v->spread = D3DXCOLOR(b[0], b[1], b[2], b[3]);
}
void ReadPair(LUA_CTableReader &r, TCModValueRange<D3DCOLOR> *v)
{
	float a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
	r.GetFloatArrayPair(4, a, b);
	v->base = G_ParticleColorWord(a);
	v->spread = G_ParticleColorWord(b);
}

// Character i of the key, or 0 past its end (a short key matches no tested position).
char KeyAt(const char *k, size_t n, size_t i)
{
	return i < n ? k[i] : '\0';
}

// The reader's current key is `name` (without regard to case).
bool KeyIs(LUA_CTableReader &r, const char *name)
{
	const LUA_option_s one[] = {{name, 1}, {nullptr, 0}};
	return name && r.KeyOption(one, 0) == 1;
}

// Reads one nested table into d on top of what d holds: fields without a key keep their values, so
// a caller that wants defaults sets them first. Finish is left to the caller, which may still have
// to scale or clamp the values. The result is always true.
template <class T> bool ParseDesc(LUA_CTableReader &r, TCModificatorDesc<T> *d)
{
	uint32_t loop = 0;
	r.EnterValue();
	while (r.Next(1) > 0) {
		const char *k = r.keyName ? r.keyName : "";
		const size_t n = strlen(k);
		const char k0 = KeyAt(k, n, 0);
		// The whole name is tested first; the other keys are told apart by single characters at
		// fixed positions, and there case counts. A key spelled value_start has v at 0 and t at 7,
		// so it goes to the start pair.
		if (KeyIs(r, "time"))
			r.GetRange(&d->time, &d->time_spread);
		else if (k0 == 't' && KeyAt(k, n, 5) == 'i')
			d->time_interp = G_InterpFind<float>(r.GetString());
		else if (k0 == 't' && KeyAt(k, n, 5) == 'l')
			loop |= r.GetNumber() != 0 ? 2u : 0u;
		else if (k0 == 't' && KeyAt(k, n, 5) == 'p')
			loop |= r.GetNumber() != 0 ? 4u : 0u;
		else if (k0 == 'v' && KeyAt(k, n, 7) == 't')
			ReadPair(r, &d->start);
		else if (k0 == 'v' && KeyAt(k, n, 7) == 'i')
			ReadPair(r, &d->end);
		else if (k0 == 'v' && KeyAt(k, n, 7) == 'n')
			d->interp = G_InterpFind<T>(r.GetString());
		else if (k0 == 's' && KeyAt(k, n, 1) == 't' && KeyAt(k, n, 6) == 'i')
			d->start.track = G_InterpFind<T>(r.GetString());
		else if (k0 == 's' && KeyAt(k, n, 1) == 't' && KeyAt(k, n, 6) == 'r') {
			// Only the first letter counts: c gives 1, l gives 0, and other text or none leaves
			// random_kind as it was.
			const char *kind = r.GetString();
			if (kind && kind[0] == 'c')
				d->start.random_kind = 1;
			else if (kind && kind[0] == 'l')
				d->start.random_kind = 0;
		} else if (k0 == 's' && KeyAt(k, n, 1) == 'i')
			d->end.track = G_InterpFind<T>(r.GetString());
		else
			r.SkipValue();
	}
	r.LeaveTable(1);
	// Flags are only added: a zero in the table does not clear a bit d already had. With d at 2
	// and a nonzero number under a key with p at position 5, the result is 2 | 4 = 6.
	d->loop_flags |= loop;
	return true;
}

} // namespace

// Packs red, green, blue and alpha floats into one word with alpha in the top byte. {1, 0.5, 0, 1}
// gives 255, 127 (127.5 cut), 0 and 255, and so 0xFFFF7F00.
D3DCOLOR G_ParticleColorWord(const float rgba[4])
{
	uint32_t c[4];
	for (int i = 0; i < 4; i++) {
		const float v = rgba[i] * 255.0f;
		// Written as !(v > 0) so that NaN, which fails the comparison, ends as 0 together with the
		// negatives instead of reaching the cast.
		c[i] = !(v > 0.0f) ? 0u : v >= 255.0f ? 255u : (uint32_t)v;
	}
	return (c[3] << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
}

// These wrappers give the file-local template a callable name for each value type. They neither
// reset nor finish the descriptor.
bool G_ParticleParseModFloat2(LUA_CTableReader &r, TCModificatorDesc<float> *desc)
{
	return ParseDesc(r, desc);
}
bool G_ParticleParseModInt2(LUA_CTableReader &r, TCModificatorDesc<int> *desc)
{
	return ParseDesc(r, desc);
}
bool G_ParticleParseModVec3(LUA_CTableReader &r, TCModificatorDesc<D3DXVECTOR3> *desc)
{
	return ParseDesc(r, desc);
}
bool G_ParticleParseModVec4(LUA_CTableReader &r, TCModificatorDesc<D3DXCOLOR> *desc)
{
	return ParseDesc(r, desc);
}
bool G_ParticleParseModColor(LUA_CTableReader &r, TCModificatorDesc<D3DCOLOR> *desc)
{
	return ParseDesc(r, desc);
}

// The key is tested first, so on a mismatch no value is read and the descriptor is unchanged; a
// caller can go on to try the next name on the same key.
bool G_ParticleKeyModFloat2(const char *name, LUA_CTableReader &r, TCModificatorDesc<float> *desc)
{
	return KeyIs(r, name) && ParseDesc(r, desc);
}
bool G_ParticleKeyModInt2(const char *name, LUA_CTableReader &r, TCModificatorDesc<int> *desc)
{
	return KeyIs(r, name) && ParseDesc(r, desc);
}
bool G_ParticleKeyModVec3(const char *name, LUA_CTableReader &r, TCModificatorDesc<D3DXVECTOR3> *desc)
{
	return KeyIs(r, name) && ParseDesc(r, desc);
}
bool G_ParticleKeyModColor(const char *name, LUA_CTableReader &r, TCModificatorDesc<D3DCOLOR> *desc)
{
	return KeyIs(r, name) && ParseDesc(r, desc);
}

bool G_ParticleDescFromObjectA(LUA_CTableReader &r, const char *name, TCModificatorDesc<D3DXCOLOR> *desc)
{
	*desc = TCModificatorDesc<D3DXCOLOR>();
	// The reset above comes before this test, so a false return leaves desc at its defaults rather
	// than at its old values.
	if (!KeyIs(r, name))
		return false;
	ParseDesc(r, desc);
	desc->Finish();
	return true;
}

bool G_ParticleDescFromObjectB(LUA_CTableReader &r, TCModificatorDesc<D3DXVECTOR3> *pos,
                               TCModificatorDesc<D3DXVECTOR3> *rot, TCModificatorDesc<D3DXVECTOR3> *scale)
{
	const char *k = r.keyName ? r.keyName : "";
	// The eleventh character alone decides the target; a key of ten characters or fewer gives 0
	// and matches nothing, and then no descriptor is touched.
	const char c = KeyAt(k, strlen(k), 10);
	TCModificatorDesc<D3DXVECTOR3> *d = c == 'p' ? pos : c == 'r' ? rot : c == 's' ? scale : nullptr;
	if (!d)
		return false;
	*d = TCModificatorDesc<D3DXVECTOR3>();
	// Set before parsing, so that a table without a start value keeps a scale of 1 on each axis.
	if (d == scale)
		d->start.base = D3DXVECTOR3(1, 1, 1);
	ParseDesc(r, d);
	// Script angles are in degrees and become radians before Finish sees them: 90 turns into about
	// 1.5708.
	if (d == rot) {
		d->start.base *= kDegToRad;
		d->start.spread *= kDegToRad;
		d->end.base *= kDegToRad;
		d->end.spread *= kDegToRad;
	}
	d->Finish();
	return true;
}

namespace {

template <class T> void ScaleDesc(TCModificatorDesc<T> *d, float k)
{
	d->start.base *= k;
	d->start.spread *= k;
	d->end.base *= k;
	d->end.spread *= k;
}

// Depend flags: every name the text contains adds its value (the "on_time" names contain
// "on_time", so they count only in a text that does).
const LUA_option_s s_depend[] = {{"size_on_speed", 0xC},    {"rot_on_speed", 0x50},    {"rot_on_size", 0xC0},
                                 {"col_on_speed", 0x480},   {"col_on_size", 0xA00},    {"col_on_rot", 0x1800},
                                 {"anim_on_speed", 0x8800}, {"anim_on_size", 0x12000}, {"anim_on_rot", 0x28000},
                                 {"anim_on_col", 0x60000},  {"kill_time_all", 0xCB65}, {"speed_on_time", 0x21},
                                 {"size_on_time", 0x44},    {"anim_on_time", 0xC000},  {"col_on_time", 0xA00},
                                 {"rot_on_time", 0x120},    {nullptr, 0}};
const LUA_option_s s_kill[] = {{"speed", 0x01}, {"size", 0x02}, {"rot", 0x04},  {"col", 0x08},
                               {"anim", 0x10},  {"time", 0x20}, {"dist", 0x40}, {nullptr, 0}};
// The words of a "type" text.
const LUA_option_s s_emission[] = {{"blast", PARTICLE_EMIT_BLAST},
                                   {"continuous", PARTICLE_EMIT_CONTINUOUS},
                                   {nullptr, 0}};
enum
{
	PT_MATRIX_DEPEND = 1,
	PT_MATRIX_AFFECT_EMITER = 2,
	PT_MATRIX_ONLY_POS = 4
};
const LUA_option_s s_matrixFlags[] = {{"matrix_depend", PT_MATRIX_DEPEND},
                                      {"matrix_affect_emiter", PT_MATRIX_AFFECT_EMITER},
                                      {"matrix_only_pos", PT_MATRIX_ONLY_POS},
                                      {nullptr, 0}};

void ReadShape(LUA_CTableReader &r, G_particle_desc_s *d)
{
	// Emission points 0 to 5 are their own values; the rest follow them.
	enum
	{
		SK_NONE = -1,
		// Starts at 6 because the codes below it double as indexes into shape_points. Another
		// point key means moving this up, and the codes from here on must be tested before the k
		// >= 0 branch.
		SK_KIND = 6,
		SK_DISTRIB,
		SK_ASSIGN_PARRENT
	};
	static const LUA_option_s keys[] = {{"shape_normal_variation", 0}, {"scaled_pos", 1}, {"vMin", 2},
	                                    {"vMax", 3},                   {"v5", 4},         {"v6", 5},
	                                    {"kind", SK_KIND},             {"distrib", SK_DISTRIB},
	                                    {"assign_parrent", SK_ASSIGN_PARRENT}, {nullptr, 0}};
	r.EnterValue();
	while (r.Next(1) > 0) {
		const int k = r.KeyOption(keys, SK_NONE);
		if (k == SK_KIND)
			d->shape_kind = TruncInt((float)r.GetNumber());
		else if (k == SK_DISTRIB)
			d->distrib = TruncInt((float)r.GetNumber());
		else if (k == SK_ASSIGN_PARRENT)
			d->assign_parrent = r.GetNumber() != 0 ? 1 : 0;
		else if (k >= 0) {
			float v[3] = {0, 0, 0};
			r.EnterValue();
			r.NextFloatArray(3, v);
			d->shape_points[k] = D3DXVECTOR3(v[0], v[1], v[2]);
		} else
			r.SkipValue();
	}
	r.LeaveTable(1);
}

// A descriptor read and finished.
template <class T> void ReadFinished(LUA_CTableReader &r, TCModificatorDesc<T> *d)
{
	ParseDesc(r, d);
	d->Finish();
}

// Keys of a description table: whole names (without regard to case), then names a key contains.
enum
{
	PK_NONE = -1,
	PK_EMIT_PER_SEC,
	PK_SPEED,
	PK_KILL_TIME,
	PK_KILL_DIST,
	PK_EMIT_AT_ONCE,
	PK_GRAVITY,
	PK_ROT,
	PK_SIZE,
	PK_COLOR,
	PK_ANIM_NUM,
	PK_ANIM_FRAME,
	PK_EMITER_PARTICLES,
	PK_EMITER_TIME,
	PK_EMITER_POS,
	PK_SHAPE_START,
	PK_EMITER_DIRECTION,
	PK_VELTYPE,
	PK_TEXTURE,
	PK_TYPE,
	PK_DEPEND,
	PK_KILL
};
// A new whole-name key needs an enumerator, a row here and a case in G_ParticleDescRead; without
// the case it would be reported and skipped.
const LUA_option_s s_descKeys[] = {{"emit_per_sec", PK_EMIT_PER_SEC},
                                   {"speed", PK_SPEED},
                                   {"kill_time", PK_KILL_TIME},
                                   {"kill_dist", PK_KILL_DIST},
                                   {"emit_at_once", PK_EMIT_AT_ONCE},
                                   {"gravity", PK_GRAVITY},
                                   {"rot", PK_ROT},
                                   {"size", PK_SIZE},
                                   {"color", PK_COLOR},
                                   {"anim_num", PK_ANIM_NUM},
                                   {"anim_frame", PK_ANIM_FRAME},
                                   {"emiter_particles", PK_EMITER_PARTICLES},
                                   {"emiter_time", PK_EMITER_TIME},
                                   {"emiter_pos", PK_EMITER_POS},
                                   {"shape_start", PK_SHAPE_START},
                                   {"emiter_direction", PK_EMITER_DIRECTION},
                                   {"veltype", PK_VELTYPE},
                                   {"texture", PK_TEXTURE},
                                   {nullptr, 0}};
// Tested only on keys that are none of the whole names, in this order.
const LUA_option_s s_descKeyWords[] = {{"type", PK_TYPE}, {"depend", PK_DEPEND}, {"kill", PK_KILL}, {nullptr, 0}};

} // namespace

void G_ParticleDescRead(LUA_CTableReader &r, G_particle_desc_s *d)
{
	// Holds a copy of the name, since the texture is looked up only after the table is left; a
	// name over 259 characters is cut.
	char texture[260] = "";
	bool hasTexture = false;

	r.EnterTable();
	while (r.Next(1) > 0) {
		const char *k = r.keyName ? r.keyName : "";
		// Whole names go first because some contain a key word: veltype holds type, while
		// kill_time and kill_dist hold kill.
		int key = r.KeyOption(s_descKeys, PK_NONE);
		if (key == PK_NONE)
			key = LUA_FindOptionIn(k, s_descKeyWords, PK_NONE);
		switch (key) {
		case PK_EMIT_PER_SEC: ReadFinished(r, &d->emit_per_sec); break;
		case PK_SPEED: ReadFinished(r, &d->speed); break;
		case PK_KILL_TIME: ReadFinished(r, &d->kill_time); break;
		case PK_KILL_DIST: ReadFinished(r, &d->kill_dist); break;
		case PK_EMIT_AT_ONCE: ReadFinished(r, &d->emit_at_once); break;
		case PK_GRAVITY: ReadFinished(r, &d->gravity); break;
		case PK_ROT:
			G_ParticleParseModFloat2(r, &d->rot);
			ScaleDesc(&d->rot, kDegToRad);
			d->rot.Finish();
			break;
		case PK_SIZE: ReadFinished(r, &d->size); break;
		case PK_COLOR: ReadFinished(r, &d->color); break;
		case PK_ANIM_NUM: G_ParticleParseModInt2(r, &d->anim_num); break;     // finished after the texture step
		case PK_ANIM_FRAME: G_ParticleParseModInt2(r, &d->anim_frame); break; // likewise
		case PK_EMITER_PARTICLES: ReadFinished(r, &d->emiter_particles); break;
		case PK_EMITER_TIME: ReadFinished(r, &d->emiter_time); break;
		case PK_EMITER_POS: ReadFinished(r, &d->emiter_pos); break;
		case PK_SHAPE_START: ReadShape(r, d); break;
		case PK_EMITER_DIRECTION:
			G_ParticleParseModVec3(r, &d->emiter_direction);
			ScaleDesc(&d->emiter_direction, kDegToRad);
			d->emiter_direction.Finish();
			break;
		case PK_VELTYPE: d->veltype = TruncInt((float)r.GetNumber()); break;
		case PK_TYPE: {
			const char *t = r.GetString();
			// The current emission is the fallback, so a text with neither word leaves it
			// unchanged; the matrix flags below are likewise only switched on, never off.
			d->emission = (uint32_t)LUA_FindOptionIn(t, s_emission, (int)d->emission);
			const int m = LUA_OptionFlagsIn(t, s_matrixFlags);
			if (m & PT_MATRIX_DEPEND)
				d->matrix_depend = 1;
			if (m & PT_MATRIX_AFFECT_EMITER)
				d->matrix_affect_emiter = 1;
			if (m & PT_MATRIX_ONLY_POS)
				d->matrix_only_pos = 1;
			break;
		}
		case PK_DEPEND: d->depend = (uint32_t)LUA_OptionFlagsIn(r.GetString(), s_depend); break;
		// Adds to the earlier bits, so several keys containing kill combine, while depend above is
		// replaced by the last key read.
		case PK_KILL: d->kill |= (uint32_t)LUA_OptionFlagsIn(r.GetString(), s_kill); break;
		case PK_TEXTURE: {
			const char *t = r.GetString();
			hasTexture = t != nullptr;
			snprintf(texture, sizeof texture, "%s", t ? t : "");
			break;
		}
		default:
			S_ConsolePrintfI("particle skip %s\n", k);
			r.SkipValue();
		}
	}
	r.LeaveTable(1);

	// Done after the loop so that the result is the same whether texture came before or after
	// anim_num in the table.
	if (hasTexture) {
		CResTexture *tex = g_texManager.GetByName(texture, false);
		if (!tex) {
			S_ConsolePrintfE("luaF_UD_ParticleCreateTab::texture %s NOT FOUND\n", texture);
			// With no texture to index, both animation descriptors go back to their defaults; they
			// are still finished below.
			d->anim_num = TCModificatorDesc<int>();
			d->anim_frame = TCModificatorDesc<int>();
		} else {
			d->texture = tex;
			int frames = tex->texture ? tex->texture->FrameCount(0) : 0;
			if (frames < 1)
				frames = 1;
			TCModificatorDesc<int> &a = d->anim_num;
			// A base beyond the last frame falls back to 0, a spread to the last frame: with 8
			// frames, base 10 and spread 10 become 0 and 7. A texture that reports no frames
			// counts as having one, so values of 1 or more become 0.
			if (a.start.base >= frames)
				a.start.base = 0;
			if (a.start.spread >= frames)
				a.start.spread = frames - 1;
			if (a.end.base >= frames)
				a.end.base = 0;
			if (a.end.spread >= frames)
				a.end.spread = frames - 1;
		}
	}
	d->anim_num.Finish();
	d->anim_frame.Finish();
}
