// g_particle.cpp: the particle pool, emitters, particle steps, the shared quad buffers and the
// quad drawing.
#include "gfx/g_particle.h"

#include "gfx/g_collgeom.h"
#include "gfx/g_texturRES.h"
#include "gfx/gs_renderState.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9mesh.h"
#include "sys/dbg_console.h"

#include <cmath>
#include <cstring>

// Simulates particles on the CPU and draws them as camera-facing quads. The pool hands a free
// emitter to Spawn, whose Start copies the description; Update then steps and kills particles,
// emits new ones from the accumulated time and sets the status its owner reads. In an emitter,
// particles (what is drawn) and states (what is simulated) are parallel arrays: index i means the
// same particle in both, so additions and removals must touch both. Render passes the drawn array
// to G_ParticleRender, which needs the shared buffers from RestoreDeviceObjects and fails without
// them.
G_CParticlePool g_particlePool;
int G_CParticleQuads::quads = 0;
IDirect3DVertexBuffer9 *G_CParticleQuads::vb = nullptr;
IDirect3DIndexBuffer9 *G_CParticleQuads::ib = nullptr;

namespace {

D3DXMATRIX Identity()
{
	D3DXMATRIX m;
	D3DXMatrixIdentity(&m);
	return m;
}

// The one shared identity a depending emitter points at; reset whenever it is chosen.
D3DXMATRIX s_sharedIdentity = Identity();

void SetTranslation(D3DXMATRIX &m, const D3DXVECTOR3 &p)
{
	m._41 = p.x;
	m._42 = p.y;
	m._43 = p.z;
}

D3DXVECTOR3 Translation(const D3DXMATRIX &m)
{
	return D3DXVECTOR3(m._41, m._42, m._43);
}

D3DXVECTOR3 Normalized(const D3DXVECTOR3 &v)
{
	D3DXVECTOR3 out;
	D3DXVec3Normalize(&out, &v);
	return out;
}

D3DXVECTOR3 TransformNormal(const D3DXVECTOR3 &v, const D3DXMATRIX &m)
{
	D3DXVECTOR3 out;
	D3DXVec3TransformNormal(&out, &v, &m);
	return out;
}

void LookAlong(D3DXMATRIX *out, const D3DXVECTOR3 &dir)
{
	const D3DXVECTOR3 zero(0, 0, 0), up(0, 1, 0);
	G_MatrixLookAlong(out, &dir, &zero, &up);
}

// A modificator's current value: its from value while constant, else advanced by `by` first.
template <class T> T Evaluate(TCModificator<T> &m, float by)
{
	// Mode 0 returns without advancing, so repeated calls change nothing; in other modes a call
	// moves the phase, so a property must be evaluated once per step.
	if (m.mode == 0)
		return m.from;
	m.Advance(by);
	return m.Value();
}

// Phase, rate, flags and time track of `to` from `from` (the value itself stays).
template <class A, class B> void CopyTimer(TCModificator<A> &to, const TCModificator<B> &from)
{
	to.t = from.t;
	to.rate = from.rate;
	to.flags = from.flags;
	to.time_interp = from.time_interp;
}

// Phase 0, rate 1 / lifetime and no time track: the property runs over the particle's life.
template <class T> void Timed(TCModificator<T> &m, float lifetime)
{
	m.t = 0.0f;
	m.rate = G_ModRate(lifetime);
	m.time_interp = nullptr;
}

const G_CTexture *DescTexture(const G_particle_desc_s &d)
{
	return d.texture ? d.texture->texture : nullptr;
}

// Rows are indexed by shape_kind and list the triangle corners to use in turn, with 3 meaning the
// centroid; s_cornerUses gives the length of that cycle. With shape_kind 4 and cursor 5, 5 % 3 =
// 2, so triangle 5 emits from its corner 2.
const int s_cornerTable[6][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {3, 3, 3, 3}, {0, 3, 0, 3}, {0, 1, 2, 0}, {0, 1, 2, 3}};
const int s_cornerUses[6] = {0, 1, 1, 2, 3, 4};

} // namespace

float G_ParticleStartValue(const TCModificatorDesc<float> &d)
{
	return (d.flags & MODDESC_RANDOM_START) ? d.start.base + SYS_RandRingNext() * d.start.spread : d.start.base;
}

int G_ParticleStartValue(const TCModificatorDesc<int> &d)
{
	if (!(d.flags & MODDESC_RANDOM_START))
		return d.start.base;
	return mod_ops::Add(d.start.base, mod_ops::TruncScale(d.start.spread, SYS_RandRingNext()));
}

D3DXVECTOR3 G_ParticleStartValue(const TCModificatorDesc<D3DXVECTOR3> &d)
{
	if (!(d.flags & MODDESC_RANDOM_START))
		return d.start.base;
	// One ring value scales the whole spread, so the three components vary together along a line
	// and not independently within a box.
	return d.start.base + d.start.spread * SYS_RandRingNext();
}

D3DXVECTOR3 G_DirFromAngles(const D3DXVECTOR3 &angles)
{
	const float a = angles.x, b = angles.y;
	// The result has length 1 for any angles. Angles (0, 0) give (0, 1, 0), and a quarter turn in
	// y alone gives (-1, 0, 0).
	return D3DXVECTOR3(-std::sin(b) * std::cos(a), std::cos(b) * std::cos(a), std::sin(a));
}

void G_ParticleTexFrame(const G_CTexture *tex, uint32_t list, uint32_t frame, float rect[4])
{
	if (tex) {
		tex->GetFrame(list, frame, rect);
		return;
	}
	rect[0] = rect[1] = 0.0f;
	rect[2] = rect[3] = 1.0f;
}

//---------------------------------------------------------------- emitter

G_CParticleEmitter::G_CParticleEmitter()
{
	desc = G_particle_desc_s();
	lifetime = 0;
	budget = 0;
	at_once = 0;
	R = A = O = Identity();
	// current points into this same object, so a plain copy of an emitter would go on reading the
	// matrix of its source.
	current = &R;
	variant = 0;
	capacity = 0;
	status = 0;
	planes = nullptr;
	cursor = 0;
	emitted = 0;
	time = accum = 0;
	sphere = nullptr;
	positions = 1;
	for (int i = 0; i < 6; i++) {
		normals[i] = points[i] = prev_points[i] = D3DXVECTOR3(0, 0, 0);
		point_matrix[i] = Identity();
	}
	m_inUse = false;
}

void G_CParticleEmitter::Init(int m)
{
	capacity = m < 0 ? 0 : m;
	particles.SetMax(capacity);
	states.SetMax(capacity);
	particles.m_count = states.m_count = 0;
	desc.emission = 0;
	m_inUse = false;
}

void G_CParticleEmitter::Free()
{
	desc.emission = 0;
	particles.m_count = states.m_count = 0;
	m_inUse = false;
}

// Keeps the planeSet and boundingSphere pointers without copying what they point to, so the plane
// set must stay alive while the emitter can still emit. The description itself is copied and may
// change afterwards.
int G_CParticleEmitter::Start(const G_particle_desc_s *d, const D3DXMATRIX *matrix, const D3DXVECTOR3 *,
                              const G_coll_planes_s *planeSet, const D3DXVECTOR3 *rotation, const D3DXMATRIX *,
                              const float *boundingSphere, const D3DXVECTOR3 *)
{
	desc = *d;
	m_inUse = true;
	particles.m_count = states.m_count = 0;
	sphere = boundingSphere;
	const D3DXVECTOR3 centre = sphere ? D3DXVECTOR3(sphere[0], sphere[1], sphere[2]) : D3DXVECTOR3(0, 0, 0);
	UpdateMatrices(true, rotation, matrix, sphere ? &centre : nullptr);
	positions = 1;
	// Point 0 counts even when it is zero; the list ends at the first zero point after it. Points
	// 1 and 2 set, 3 zero and 4 set give positions = 3, and point 4 is ignored.
	for (int i = 1; i < 6; i++) {
		const D3DXVECTOR3 &p = desc.shape_points[i];
		if (p.x == 0.0f && p.y == 0.0f && p.z == 0.0f)
			break;
		positions++;
	}
	if (desc.emission == PARTICLE_EMIT_CONTINUOUS) {
		// Needs the matrices and positions set above. Making the previous points equal to the
		// current ones stops the first continuous emission from drawing a trail from where the
		// slot's last user stood.
		if (desc.shape_kind == 0)
			UpdateEmissionPoints();
		for (int i = 0; i < 6; i++)
			prev_points[i] = points[i];
	}
	planes = planeSet;
	lifetime = G_ParticleStartValue(desc.emiter_time);
	budget = G_ParticleStartValue(desc.emiter_particles);
	rate.StartFromDesc(desc.emit_per_sec);
	at_once = G_ParticleStartValue(desc.emit_at_once);
	time = accum = 0;
	cursor = 0;
	status = 0;
	emitted = 0;
	// Picks the cheapest drawing variant that still covers what changes: rotation outranks
	// animation frames, which outrank colour. G_ParticleRender reads more fields per particle as
	// the number grows.
	if (desc.rot.mode != 0 || desc.rot.start.base != 0.0f)
		variant = 3;
	else if (desc.anim_frame.mode != 0 || desc.anim_frame.start.base != 0)
		variant = 2;
	else if (desc.color.mode != 0)
		variant = 1;
	else
		variant = 0;
	if (at_once > capacity)
		at_once = capacity;
	// A blast emits here, inside Start, so particles can exist before the first Update; this call
	// has to come after the matrices, at_once and the counters are set.
	if (desc.emission == PARTICLE_EMIT_BLAST)
		Emit(1);
	return 0;
}

// R is the world matrix for drawing, current the matrix applied to emission points, and O the
// orientation taken from the velocity. P, when given, replaces the translation of the parent
// matrix. With matrix_only_pos the parent's rotation and scale are dropped.
void G_CParticleEmitter::UpdateMatrices(bool first, const D3DXVECTOR3 *velocity, const D3DXMATRIX *M,
                                        const D3DXVECTOR3 *P)
{
	const bool depend = desc.matrix_depend, affect = desc.matrix_affect_emiter, onlyPos = desc.matrix_only_pos;
	if (first) {
		R = A = O = Identity();
		if (!M || !(depend || affect))
			current = &R;
		else {
			A = onlyPos ? Identity() : *M;
			if (P)
				SetTranslation(A, *P);
			current = &A;
		}
		if (desc.veltype == 1 && velocity && !onlyPos)
			LookAlong(&O, -*velocity);
	} else if (M) {
		if (depend) {
			if (onlyPos)
				R = Identity();
			else {
				// From the first update on, a depending emitter holds its particles in local space
				// and R carries the parent matrix. Emission then has to go through an identity, or
				// the parent transform would be applied twice. Emitters share this matrix, so
				// nothing may write to it through current.
				s_sharedIdentity = Identity();
				current = &s_sharedIdentity;
				R = *M;
			}
			if (P)
				SetTranslation(R, *P);
		}
		if (affect) {
			A = onlyPos ? Identity() : *M;
			if (P)
				SetTranslation(A, *P);
		}
	}
	switch (desc.veltype) {
	case 1:
	case 3:
		if (affect && velocity && !onlyPos)
			LookAlong(&O, -*velocity);
		break;
	case 0:
	case 2:
		break;
	default:
		S_ConsolePrintfE("wrong velocity type\n");
	}
}

void G_CParticleEmitter::UpdateEmissionPoints()
{
	for (uint32_t i = 0; i < positions && i < 6; i++) {
		// With matrix_depend the points stay around the origin because R moves them when drawing;
		// otherwise they take the translation of current and are placed for good.
		D3DXVECTOR3 c = desc.matrix_depend ? D3DXVECTOR3(0, 0, 0) : Translation(*current);
		D3DXVECTOR3 v = desc.shape_points[i];
		if (desc.veltype == 3)
			v = TransformNormal(v, O);
		v = TransformNormal(v, *current);
		// The bounding sphere's radius scales the offset: a point at (1, 0, 0) on a sphere of
		// radius 3 lies 3 units from the centre under an identity matrix.
		if (desc.assign_parrent && sphere)
			v *= sphere[3];
		points[i] = c + v;
		normals[i] = Normalized(v);
		// EmitVelocity uses this matrix to turn a direction relative to the point's outward
		// normal, so the points must be updated before velocities are emitted.
		LookAlong(&point_matrix[i], normals[i]);
	}
}

int G_CParticleEmitter::Update(float dt, const D3DXVECTOR3 *velocity, const D3DXMATRIX *parent,
                               const float *boundingSphere)
{
	time += dt;
	accum += dt;
	for (int i = 0; i < particles.m_count;) {
		if (ParticleStep(&particles.m_data[i], &states.m_data[i], dt)) {
			i++;
			continue;
		}
		// A dead particle is overwritten by the last one in both arrays, and i stays put so that
		// the moved particle still gets its step this frame. Particle order is therefore not kept.
		const int last = particles.m_count - 1;
		if (i != last) {
			particles.m_data[i] = particles.m_data[last];
			states.m_data[i] = states.m_data[last];
		}
		particles.m_count--;
		states.m_count--;
	}
	// A lifetime of 0 or less sets no time limit. Past the limit the live particles are still
	// stepped, but the matrices stay as they were and nothing more is emitted.
	if (lifetime <= 0.0f || time < lifetime) {
		sphere = boundingSphere;
		const D3DXVECTOR3 centre = sphere ? D3DXVECTOR3(sphere[0], sphere[1], sphere[2]) : D3DXVECTOR3(0, 0, 0);
		UpdateMatrices(false, velocity, parent, sphere ? &centre : nullptr);
		const float r = Evaluate(rate, accum);
		// Whole particles are emitted and the rest of the time is carried over: rate 10 with 0.25
		// s accumulated wants 2.5, emits 2 and leaves 0.05 s. The finite test and the clamp come
		// first because converting NaN or an out-of-range double to int is undefined.
		const double want = std::trunc((double)r * accum);
		const int n = std::isfinite(want) ? (int)std::fmax(-2147483647.0, std::fmin(2147483647.0, want)) : 0;
		if (n != 0) {
			// r cannot be 0 here, since a zero rate would have made n 0.
			accum -= (float)n / r;
			Emit(n);
		}
	}
	UpdateStatus();
	if (desc.emission == PARTICLE_EMIT_CONTINUOUS)
		for (int i = 0; i < 6; i++)
			prev_points[i] = points[i];
	return 0;
}

void G_CParticleEmitter::UpdateStatus()
{
	status = 0;
	if ((float)budget + lifetime <= 0.0f)
		return;
	if (!desc.kill) {
		if (lifetime < time)
			status = 2;
		if (emitted >= budget)
			status |= 4;
	} else {
		const bool none = particles.m_count == 0;
		if (lifetime < time && none)
			status = 2;
		if (emitted >= budget && none)
			status |= 5;
	}
}

D3DXVECTOR3 G_CParticleEmitter::OffsetValue()
{
	return Evaluate(offset, time);
}

void G_CParticleEmitter::Emit(int n)
{
	if (n <= 0)
		return;
	if (desc.shape_kind == 0) {
		UpdateEmissionPoints();
		const D3DXVECTOR3 o = OffsetValue();
		const bool blast = desc.emission == PARTICLE_EMIT_BLAST;
		if (blast) {
			// The product is formed in 64 bits so that a large at_once times n is clamped and does
			// not overflow int.
			const long long total = (long long)at_once * n;
			n = total > 2147483647LL ? 2147483647 : total < 0 ? 0 : (int)total;
		}
		const bool continuous = desc.emission == PARTICLE_EMIT_CONTINUOUS;
		float f = 1.0f;
		for (int k = 0; k < n; k++) {
			// s is the progress through a blast, handed to the start of the direction: a blast of
			// 4 gives 0, 0.25, 0.5 and 0.75.
			const float s = blast ? (float)k / (float)n : 0.0f;
			if (!EmitA(blast, s, o, continuous ? f : 1.0f))
				break;
			emitted += (int32_t)positions;
			// f walks continuous emission from the previous point towards the current one, so a
			// fast emitter leaves no clumps. With a point moving from x = 0 to 8 and n = 4, f is
			// 1, 0.75, 0.5, 0.25 and the positions are 0, 2, 4 and 6, before the offset.
			f -= 1.0f / (float)n;
		}
		return;
	}
	if (desc.shape_kind < 1 || desc.shape_kind > 5 || !planes || planes->count <= 0 || !planes->tris)
		return;
	const int u = s_cornerUses[desc.shape_kind];
	if (desc.emission == PARTICLE_EMIT_BLAST) {
		// A blast goes through the triangles u times: shape_kind 5 uses 4 corners, so 10 triangles
		// and n = 1 ask for 40 particles. The loop ends earlier when the emitter is full.
		const long long total = (long long)u * n * planes->count;
		n = total > 2147483647LL ? 2147483647 : (int)total;
	}
	if (cursor >= (uint32_t)planes->count) // the owner's set shrank since the last emission
		cursor = 0;
	for (int k = 0; k < n; k++) {
		if (!EmitB(cursor, s_cornerTable[desc.shape_kind][cursor % (uint32_t)u]))
			break;
		// The cursor survives between calls, so the next emission carries on with the following
		// triangle instead of starting at the first.
		if (++cursor >= (uint32_t)planes->count)
			cursor = 0;
		emitted++;
	}
}

// Adds one entry to both arrays and fills the drawn fields, so the particle can be rendered before
// its first step. Position and velocity are left to EmitA or EmitB. False means the emitter is at
// capacity and nothing was added.
bool G_CParticleEmitter::NewParticle()
{
	if (particles.m_count >= capacity)
		return false;
	particles.Add(G_particle_s());
	states.Add(G_particle_state_s());
	G_particle_state_s *st = &states.m_data[states.m_count - 1];
	ParticleStart(st);
	st->gravity = G_ParticleStartValue(desc.gravity);
	ParticleUpdateOne(&particles.m_data[particles.m_count - 1], st);
	return true;
}

// Emits one particle per emission point. The first is started from the description and the others
// are copies of it, so they share its random size, speed, colour and lifetime and differ in
// position and velocity.
bool G_CParticleEmitter::EmitA(bool blast, float s, const D3DXVECTOR3 &o, float f)
{
	if (!NewParticle())
		return false;
	const bool continuous = desc.emission == PARTICLE_EMIT_CONTINUOUS;
	const int first = particles.m_count - 1;
	offset.StartFromDesc(desc.emiter_pos);
	const D3DXVECTOR3 o0 = OffsetValue();
	particles.m_data[first].pos = o0 + (continuous ? points[0] - (points[0] - prev_points[0]) * f : points[0]);
	if (blast)
		direction.StartFromDesc(desc.emiter_direction, &s);
	else
		direction.StartFromDesc(desc.emiter_direction);
	EmitVelocity(&states.m_data[first], 0);
	// The loop below adds positions - 1 particles without asking about capacity, so the room has
	// to be checked before it.
	if (particles.m_count + (int)positions >= capacity)
		return false;
	for (uint32_t j = 1; j < positions; j++) {
		const G_particle_s p = particles.m_data[particles.m_count - 1];
		const G_particle_state_s st = states.m_data[states.m_count - 1];
		particles.Add(p);
		states.Add(st);
		G_particle_s &np = particles.m_data[particles.m_count - 1];
		np.pos = continuous ? OffsetValue() + points[j] - (points[j] - prev_points[j]) * f : o + points[j];
		EmitVelocity(&states.m_data[states.m_count - 1], (int)j);
	}
	return true;
}

bool G_CParticleEmitter::EmitB(uint32_t triangle, int corner)
{
	if (!NewParticle())
		return false;
	const G_coll_tri_s &t = planes->tris[triangle];
	G_particle_s &p = particles.m_data[particles.m_count - 1];
	G_particle_state_s &st = states.m_data[states.m_count - 1];
	const D3DXVECTOR3 &k = desc.shape_points[0];
	// Shape point 0 scales the normal per component and so steers the direction: (1, 1, 1) emits
	// along the normal, (-1, -1, -1) against it. The length is normalised away.
	st.velocity = Normalized(TransformNormal(D3DXVECTOR3(t.normal.x * k.x, t.normal.y * k.y, t.normal.z * k.z), *current));
	p.pos = corner == 3 ? (t.c[0] + t.c[1] + t.c[2]) * 0.33333334f : t.c[corner];
	// Without matrix_depend the corner is moved out of the mesh's space now, translation included;
	// with it the position stays local and R places it at draw time.
	if (!desc.matrix_depend) {
		D3DXVECTOR3 w;
		D3DXVec3TransformCoord(&w, &p.pos, current);
		p.pos = w;
	}
	return true;
}

// Stores a direction whose magnitude is applied later, since ParticleStep multiplies by the speed
// property. i must be below positions, as UpdateEmissionPoints fills point_matrix just that far.
void G_CParticleEmitter::EmitVelocity(G_particle_state_s *st, int i)
{
	const D3DXVECTOR3 d = Evaluate(direction, time);
	D3DXVECTOR3 v = G_DirFromAngles(d);
	switch (desc.veltype) {
	case 0: v = Normalized(v); break;
	case 1: v = TransformNormal(Normalized(v), O); break;
	case 2:
	case 3: v = Normalized(TransformNormal(v, point_matrix[i])); break;
	default: S_ConsolePrintfE("wrong velocity type\n");
	}
	st->velocity = v;
}

void G_CParticleEmitter::ParticleStart(G_particle_state_s *st)
{
	st->dist = G_ParticleStartValue(desc.kill_dist);
	st->age = 0.0f;
	st->lifetime = G_ParticleStartValue(desc.kill_time);
	st->speed.StartFromDesc(desc.speed);
	st->size.StartFromDesc(desc.size);
	st->rot.StartFromDesc(desc.rot);
	st->color.StartFromDesc(desc.color);
	st->anim_list = 0;
	const G_CTexture *tex = DescTexture(desc);
	if (tex) {
		st->anim_list = G_ParticleStartValue(desc.anim_num);
		st->frame.StartFromDesc(desc.anim_frame);
		const int lists = tex->FrameListCount();
		// A list number outside the texture counts as 0 frames, which brings non-negative from and
		// to values back to 0.
		const int F = (st->anim_list >= 0 && st->anim_list < lists) ? tex->FrameCount(st->anim_list) : 0;
		if (F <= st->frame.from)
			st->frame.from = 0;
		if (F <= st->frame.to)
			st->frame.to = F - st->frame.from;
	}
	const uint32_t D = desc.depend;
	if (D == 0)
		return;
	const float L = st->lifetime;
	// This value is compared as a whole, before the bit tests below, and runs all five properties
	// over the particle's lifetime.
	if (D == PARTICLE_DEPEND_KILL_TIME_ALL) {
		Timed(st->speed, L);
		Timed(st->size, L);
		Timed(st->rot, L);
		Timed(st->color, L);
		Timed(st->frame, L);
		return;
	}
	// The groups must stay in the order speed, size, rot, color, frame, because a later property
	// may copy the timer of an earlier one. With D = 0x09 speed is timed by the lifetime and size
	// copies that timer. The masks overlap: 0x40 times size by the lifetime and also gives rot the
	// timer of speed.
	if (D & 0x21)
		Timed(st->speed, L);
	if (D & 0x4C) {
		if (D & 0x44)
			Timed(st->size, L);
		else if (D & 0x0C)
			CopyTimer(st->size, st->speed);
	}
	if (D & 0x1F0) {
		if (D & 0x120)
			Timed(st->rot, L);
		else if (D & 0x50)
			CopyTimer(st->rot, st->speed);
		else if (D & 0xC0)
			CopyTimer(st->rot, st->size);
	}
	if (D & 0x1E80) {
		if (D & 0xA00)
			Timed(st->color, L);
		else if (D & 0x480)
			CopyTimer(st->color, st->speed);
		else if (D & 0x1800)
			CopyTimer(st->color, st->rot);
	}
	if (D & 0x7E800) {
		if (D & 0xC000)
			Timed(st->frame, L);
		else if (D & 0x8800)
			CopyTimer(st->frame, st->speed);
		else if (D & 0x12000)
			CopyTimer(st->frame, st->size);
		else if (D & 0x28000)
			CopyTimer(st->frame, st->rot);
		else if (D & 0x60000)
			CopyTimer(st->frame, st->color);
	}
}

// Reads the current values without advancing them, so a new particle shows its start values and
// its first step does not skip ahead.
void G_CParticleEmitter::ParticleUpdateOne(G_particle_s *p, const G_particle_state_s *st) const
{
	const G_CTexture *tex = DescTexture(desc);
	if (tex)
		G_ParticleTexFrame(tex, (uint32_t)st->anim_list, (uint32_t)(st->frame.mode == 0 ? st->frame.from : st->frame.Value()), p->rect);
	else
		G_ParticleTexFrame(nullptr, 0, 0, p->rect);
	p->size = st->size.mode == 0 ? st->size.from : st->size.Value();
	p->rot = st->rot.mode == 0 ? st->rot.from : st->rot.Value();
	p->color = st->color.mode == 0 ? st->color.from : st->color.Value();
}

// Returns false when the particle must be removed; the caller does the removal. Lifetime is tested
// before moving, distance after moving, and the finished properties last, once they have advanced
// for this step.
bool G_CParticleEmitter::ParticleStep(G_particle_s *p, G_particle_state_s *st, float dt)
{
	const uint32_t K = desc.kill;
	st->age += dt;
	if (st->lifetime > 0.0f && st->age > st->lifetime && (K & PARTICLE_KILL_TIME))
		return false;
	st->velocity += st->gravity * (st->age * st->age);
	const float speed = Evaluate(st->speed, dt);
	const D3DXVECTOR3 disp = st->velocity * (dt * speed);
	p->pos += disp;
	// A distance of 0 at the start means no limit, and this test does not look at the kill flags.
	// Starting at 1 with moves of 0.4, it falls to 0.6, 0.2 and -0.2, so the third step kills.
	if (st->dist > 0.0f) {
		st->dist -= D3DXVec3Length(&disp);
		if (st->dist < 0.0f)
			return false;
	}
	p->rot = Evaluate(st->rot, dt);
	p->color = Evaluate(st->color, dt);
	p->size = Evaluate(st->size, dt);
	const G_CTexture *tex = DescTexture(desc);
	if (tex) {
		const int frame = Evaluate(st->frame, dt);
		G_ParticleTexFrame(tex, (uint32_t)st->anim_list, (uint32_t)frame, p->rect);
	} else
		G_ParticleTexFrame(nullptr, 0, 0, p->rect);
	// The frame test also asks for a texture because ParticleStart does not start the frame
	// property without one.
	if (((K & PARTICLE_KILL_ANIM) && tex && st->frame.Finished()) ||
	    ((K & PARTICLE_KILL_COL) && st->color.Finished()) || ((K & PARTICLE_KILL_SPEED) && st->speed.Finished()) ||
	    ((K & PARTICLE_KILL_SIZE) && st->size.Finished()) || ((K & PARTICLE_KILL_ROT) && st->rot.Finished()))
		return false;
	return true;
}

int G_CParticleEmitter::Render(const D3DXMATRIX *itemMatrix)
{
	D3DXMATRIX world = R;
	// The item's matrix is applied when none of the three matrix flags is set; otherwise the
	// parent matrix already acts through R or through the emission points.
	if (!desc.matrix_depend && !desc.matrix_affect_emiter && !desc.matrix_only_pos && itemMatrix)
		D3DXMatrixMultiply(&world, &R, itemMatrix);
	return (int)G_ParticleRender(variant, &world, particles.m_data, particles.m_count);
}

//---------------------------------------------------------------- pool

void G_CParticlePool::Init(int n, int m)
{
	m_n = n;
	m_m = m;
	// Reserve adds to the current count, so Init on a pool that was not cleared gives n more
	// emitters. After Clear the kept emitters are reused, and the loop resets them all.
	Reserve(n);
	for (int i = 0; i < m_count; i++)
		m_emitters[i]->Init(m);
}

void G_CParticlePool::Reserve(int k)
{
	if (k <= 0)
		return;
	if (m_count + k > m_capacity) {
		const int cap = m_capacity + k;
		G_CParticleEmitter **grown = new G_CParticleEmitter *[cap];
		// Growing copies pointers and leaves the emitters where they are, which matters because
		// current may point inside its own emitter. New ones have capacity 0 and cannot hold
		// particles until their Init. Capacity 4, count 3 and k = 2 give capacity 6 and count 5.
		for (int i = 0; i < cap; i++)
			grown[i] = i < m_capacity ? m_emitters[i] : new G_CParticleEmitter();
		delete[] m_emitters;
		m_emitters = grown;
		m_capacity = cap;
	}
	m_count += k;
}

// The index stays with the caller until that emitter is freed; the lowest free slot is then handed
// out again, so an old index may refer to another effect.
int G_CParticlePool::Spawn(const G_particle_desc_s *d, const D3DXMATRIX *matrix, const D3DXVECTOR3 *pos,
                           const G_coll_planes_s *planeSet, const D3DXVECTOR3 *rotation, const D3DXMATRIX *m2,
                           const float *sphere, const D3DXVECTOR3 *velocity)
{
	if (!d)
		return -1;
	for (int i = 0; i < m_count; i++) {
		if (!m_emitters[i]->InUse()) {
			m_emitters[i]->Start(d, matrix, pos, planeSet, rotation, m2, sphere, velocity);
			return i;
		}
	}
	return -1;
}

void G_CParticlePool::Free()
{
	// Runs to the capacity and not the count, since Clear lowers the count while the emitters stay
	// allocated.
	for (int i = 0; i < m_capacity; i++)
		delete m_emitters[i];
	delete[] m_emitters;
	m_emitters = nullptr;
	m_capacity = m_count = 0;
}

void G_ParticlePoolRender(int index, const D3DXMATRIX *matrix)
{
	G_CParticleEmitter *e = g_particlePool.Get(index);
	if (e && e->InUse())
		e->Render(matrix);
}

//---------------------------------------------------------------- quads and drawing

int G_CParticleQuads::RestoreDeviceObjects(int n)
{
	IDirect3DDevice9 *dev = G_Device();
	// The old buffers are released first, so a repeated call does not leak them.
	InvalidateDeviceObjects();
	if (!dev || n <= 0)
		return 0;
	quads = n;
	// 128 bytes are 4 vertices of 32 bytes, and the 12 below are 6 indices of 2 bytes. With 16-bit
	// indices n can be at most 16384, as the last vertex is then 65535.
	HRESULT hr = dev->CreateVertexBuffer((UINT)n * 128, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, PARTICLE_FVF,
	                                     D3DPOOL_DEFAULT, &vb, nullptr);
	if (FAILED(hr)) {
		DXGetErrorStringW(hr);
		vb = nullptr;
	}
	hr = dev->CreateIndexBuffer((UINT)n * 12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr);
	if (FAILED(hr)) {
		ib = nullptr;
		return 0;
	}
	void *data = nullptr;
	hr = ib->Lock(0, 0, &data, 0);
	if (hr != 0)
		DXGetErrorStringW(hr);
	if (hr >= 0 && data) {
		uint16_t *idx = (uint16_t *)data;
		for (int q = 0; q < n; q++) {
			const uint16_t b = (uint16_t)(4 * q);
			// Two triangles share the diagonal from b to b + 2: quad 1 gives 4, 5, 6 and 7, 4, 6.
			// The contents do not depend on the particles, so they are written once here.
			const uint16_t quad[6] = {b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 3), b, (uint16_t)(b + 2)};
			memcpy(idx + 6 * q, quad, sizeof quad);
		}
		ib->Unlock();
	}
	return 0;
}

// Default-pool buffers must be released before a Direct3D 9 device reset. Clearing the pointers
// makes a second call harmless and makes G_ParticleRender refuse to draw.
int G_CParticleQuads::InvalidateDeviceObjects()
{
	if (vb)
		vb->Release();
	if (ib)
		ib->Release();
	vb = nullptr;
	ib = nullptr;
	return 0;
}

namespace {

// The field order and the 32-byte size must match PARTICLE_FVF and the stride given to
// SetStreamSource; both texture coordinate sets receive the same values.
struct particle_vertex_s
{
	float x, y, z;
	D3DCOLOR color;
	float u0, v0, u1, v1;
};
static_assert(sizeof(particle_vertex_s) == 32, "particle vertex");

inline void PutVertex(particle_vertex_s *v, const D3DXVECTOR3 &p, D3DCOLOR c, float u, float t)
{
	v->x = p.x;
	v->y = p.y;
	v->z = p.z;
	v->color = c;
	v->u0 = v->u1 = u;
	v->v0 = v->v1 = t;
}

// With Direct3D's row vectors, the first two columns of a view matrix are the camera's right and
// up axes in the space before the transform. Normalising removes any scale the matrix carries.
inline void Axes(const D3DXMATRIX &V, D3DXVECTOR3 *r, D3DXVECTOR3 *u)
{
	*r = Normalized(D3DXVECTOR3(V._11, V._21, V._31));
	*u = Normalized(D3DXVECTOR3(V._12, V._22, V._32));
}

} // namespace

HRESULT G_ParticleRender(uint32_t variant, const D3DXMATRIX *world, const G_particle_s *particles, int count)
{
	IDirect3DVertexBuffer9 *vb = G_CParticleQuads::vb;
	IDirect3DIndexBuffer9 *ib = G_CParticleQuads::ib;
	IDirect3DDevice9 *dev = G_Device();
	if (!vb || !ib || !dev)
		return E_FAIL;
	if (count <= 0 || !particles)
		return 0;
	dev->SetRenderState(D3DRS_LIGHTING, FALSE);
	dev->SetFVF(PARTICLE_FVF);
	dev->SetStreamSource(0, vb, 0, sizeof(particle_vertex_s));
	dev->SetIndices(ib);
	if (world)
		dev->SetTransform(D3DTS_WORLD, world);
	D3DXMATRIX V = G_renderState.view;
	// The quads are built before the world transform, so the camera axes have to be expressed in
	// the particles' own space, hence world times view.
	if (world)
		D3DXMatrixMultiply(&V, world, &G_renderState.view);
	D3DXVECTOR3 r, u;
	Axes(V, &r, &u);
	// A batch may not exceed the quads the buffers were made for, or the writes would run past the
	// locked vertex memory.
	const int batchMax = G_CParticleQuads::quads > 0 ? G_CParticleQuads::quads : PARTICLE_BATCH;
	for (int start = 0; start < count; start += batchMax) {
		const int n = count - start < batchMax ? count - start : batchMax;
		const G_particle_s *ps = particles + start;
		void *data = nullptr;
		// Discarding gives fresh memory, so a batch the GPU is still drawing is not overwritten by
		// the next one.
		HRESULT hr = vb->Lock(0, 0, &data, D3DLOCK_DISCARD);
		if (FAILED(hr) || !data) {
			S_ConsolePrintfE("Particle: Lock error:%d\n", (int)hr);
			return FAILED(hr) ? hr : E_FAIL;
		}
		particle_vertex_s *v = (particle_vertex_s *)data;
		const G_particle_s &first = ps[0];
		for (int i = 0; i < n; i++, v += 4) {
			const G_particle_s &p = ps[i];
			// Variant 0 takes size, colour and texture rectangle from the first particle of the
			// batch; variant 1 reads size and colour per particle, variant 2 the rectangle too,
			// and variant 3 adds rotation.
			const float s = variant == 0 ? first.size : p.size;
			const D3DCOLOR c = variant == 0 ? first.color : p.color;
			const float *rc = variant <= 1 ? first.rect : p.rect;
			D3DXVECTOR3 rr = r, uu = u;
			if (variant == 3) {
				D3DXMATRIX rz, m;
				D3DXMatrixRotationZ(&rz, p.rot);
				// The rotation is applied after the view, so the quad spins around the viewing
				// direction and keeps facing the camera.
				D3DXMatrixMultiply(&m, &V, &rz);
				Axes(m, &rr, &uu);
			}
			// The corners lie on the axes, so size is half the diagonal: with size 1 they are at
			// (-1, 0), (0, 1), (1, 0) and (0, -1) along right and up, in the order the index
			// buffer expects.
			PutVertex(v + 0, p.pos - rr * s, c, rc[0], rc[1]);
			PutVertex(v + 1, p.pos + uu * s, c, rc[2], rc[1]);
			PutVertex(v + 2, p.pos + rr * s, c, rc[2], rc[3]);
			PutVertex(v + 3, p.pos - uu * s, c, rc[0], rc[3]);
		}
		hr = vb->Unlock();
		if (FAILED(hr)) {
			DXGetErrorStringW(hr);
			S_ConsolePrintfE("Particle: Unlock error:%d\n", (int)hr);
			return hr;
		}
		hr = dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, (UINT)(4 * n), 0, (UINT)(2 * n));
		if (FAILED(hr))
			DXGetErrorStringW(hr);
	}
	return 0;
}
