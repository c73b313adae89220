// go_object_phys.cpp: the rigid-body step of a game object and the collision pair tests (sphere
// against sphere with the pair impulse, sphere against a scene mesh's collision planes).
// Game objects; D3DX maths and the collision geometry of scene meshes.
#include "objects/go_object.h"

#include "gfx/g_scene.h"

#include <cmath>

static D3DXVECTOR3 Cross(const D3DXVECTOR3 &a, const D3DXVECTOR3 &b)
{
	D3DXVECTOR3 c;
	D3DXVec3Cross(&c, &a, &b);
	return c;
}

static D3DXVECTOR3 Norm(const D3DXVECTOR3 &v)
{
	D3DXVECTOR3 n;
	D3DXVec3Normalize(&n, &v);
	return n;
}

static D3DXVECTOR3 Apply(const D3DXMATRIX &m, const D3DXVECTOR3 &v)
{
	D3DXVECTOR3 o;
	D3DXVec3TransformNormal(&o, &v, &m);
	return o;
}

static D3DXVECTOR3 Column(const D3DXMATRIX &m, int j)
{
	return D3DXVECTOR3(m.m[0][j], m.m[1][j], m.m[2][j]);
}

static void SetColumn(D3DXMATRIX *m, int j, const D3DXVECTOR3 &v)
{
	m->m[0][j] = v.x;
	m->m[1][j] = v.y;
	m->m[2][j] = v.z;
}

static bool IsIdentity(const D3DXMATRIX &m)
{
	for (int i = 0; i < 4; i++)
		for (int j = 0; j < 4; j++)
			if (m.m[i][j] != (i == j ? 1.0f : 0.0f))
				return false;
	return true;
}

void CGameObject::PhysicsStep(float h)
{
	const GO_physic_state_s &S = *read;
	GO_physic_state_s &N = *write;
	N.force = N.torque = D3DXVECTOR3(0, 0, 0);
	const D3DXVECTOR3 F = S.vel * linDamping;
	N.acc = F / mass;
	N.vel = S.vel + N.acc * h;
	N.pos = S.pos + S.vel * h;

	// A body that does not turn and is not turned (the usual ball): the orientation stays the
	// identity and the world inverse inertia the body's, which is what the steps below give then.
	if (S.angVel == D3DXVECTOR3(0, 0, 0) && S.angMom == D3DXVECTOR3(0, 0, 0) && IsIdentity(S.orientation)) {
		D3DXMatrixIdentity(&N.orientation);
		N.angMom = D3DXVECTOR3(0, 0, 0);
		N.invInertiaWorld = invBodyInertia;
		N.angVel = Apply(N.invInertiaWorld, N.angMom);
		return;
	}
	const D3DXVECTOR3 &w = S.angVel;
	D3DXMATRIX omega(0, w.z, -w.y, 0, -w.z, 0, w.x, 0, w.y, -w.x, 0, 0, 0, 0, 0, 0);
	D3DXMATRIX O3 = S.orientation, prod;
	O3._41 = O3._42 = O3._43 = O3._14 = O3._24 = O3._34 = O3._44 = 0;
	D3DXMatrixMultiply(&prod, &O3, &omega);
	D3DXMATRIX R = S.orientation;
	for (int i = 0; i < 3; i++)
		for (int j = 0; j < 3; j++)
			R.m[i][j] += h * prod.m[i][j];
	// Re-orthonormalised so that the rotation does not drift into a shear.
	const D3DXVECTOR3 x = Norm(Column(R, 0));
	D3DXVECTOR3 z = Cross(x, Column(R, 1));
	D3DXVECTOR3 y = Cross(z, x);
	y = Norm(y);
	z = Norm(z);
	SetColumn(&R, 0, x);
	SetColumn(&R, 1, y);
	SetColumn(&R, 2, z);
	R._41 = R._42 = R._43 = 0;
	R._14 = R._24 = R._34 = 0;
	R._44 = 1;
	N.orientation = R;

	N.torque += S.angMom * angDamping;
	N.angMom = S.angMom + N.torque * h;
	D3DXMATRIX Rt, tmp;
	D3DXMatrixTranspose(&Rt, &R);
	D3DXMatrixMultiply(&tmp, &invBodyInertia, &Rt);
	D3DXMatrixMultiply(&N.invInertiaWorld, &R, &tmp);
	N.angVel = Apply(N.invInertiaWorld, N.angMom);
}

// 1/m + n . ((I⁻¹ (r x n)) x r)
static float ImpulseDenominator(float mass, const D3DXMATRIX &invI, const D3DXVECTOR3 &r, const D3DXVECTOR3 &n)
{
	const D3DXVECTOR3 c = Cross(Apply(invI, Cross(r, n)), r);
	return 1.0f / mass + D3DXVec3Dot(&n, &c);
}

// The velocity of `s`'s body at the point p, r = p - position.
static D3DXVECTOR3 PointVelocity(const GO_physic_state_s &s, const D3DXVECTOR3 &r)
{
	return s.vel + Cross(s.angVel, r);
}

bool GO_PairImpulse(CGameObject *o1, CGameObject *o2, const D3DXVECTOR3 &p1, const D3DXVECTOR3 &p2,
                    const D3DXVECTOR3 &n)
{
	// The states the next step starts from: the pass runs after the objects' step, before their
	// swap, so a change to the older state would be lost at the swap.
	GO_physic_state_s &a = *o1->write;
	GO_physic_state_s &b = *o2->write;
	const D3DXVECTOR3 r1 = p1 - a.pos, r2 = p2 - b.pos;
	// A body takes part with its velocity and its mass when it has the physics flag; another's
	// velocity is only its last displacement and it does not give way. Two such bodies meet as
	// o1 against a wall.
	const bool d1 = (o1->flags & GO_FLAG_PHYSICS) || !(o2->flags & GO_FLAG_PHYSICS);
	const bool d2 = (o2->flags & GO_FLAG_PHYSICS) != 0;
	D3DXVECTOR3 u(0, 0, 0);
	float k = 0;
	if (d1) {
		u += PointVelocity(a, r1);
		k += ImpulseDenominator(o1->mass, a.invInertiaWorld, r1, n);
	}
	if (d2) {
		u -= PointVelocity(b, r2);
		k += ImpulseDenominator(o2->mass, b.invInertiaWorld, r2, -n);
	}
	const float vrel = D3DXVec3Dot(&u, &n);
	if (!(vrel < 0.0f))
		return false;
	if (std::fabs(k) <= 0.001f)
		return false;
	// With both bodies free, e = 1 swaps equal bodies' normal speeds; against one that does not
	// give way, o1's normal speed is reflected.
	const float restitution = d1 ? o1->restitution : o2->restitution;
	const float j = -(1.0f + restitution) * vrel / k;
	const D3DXVECTOR3 J = n * j;
	a.angMom += Cross(r1, J);
	a.vel += J / o1->mass;
	a.angVel = Apply(a.invInertiaWorld, a.angMom);
	b.angMom += Cross(r2, -J);
	b.vel -= J / o2->mass;
	b.angVel = Apply(b.invInertiaWorld, b.angMom);
	return true;
}

// Moves a body by d: its write position, world translation and bounding data.
static void Shift(CGameObject *o, const D3DXVECTOR3 &d)
{
	o->write->pos += d;
	o->world._41 += d.x;
	o->world._42 += d.y;
	o->world._43 += d.z;
	G_CCollGeom &g = o->bounds;
	g.centre += d;
	g.bmin += d;
	g.bmax += d;
	for (D3DXVECTOR3 &c : g.corners)
		c += d;
}

// Overlapping spheres that met are pushed apart to touching, each body with the physics flag by
// its share of the inverse masses.
static void PushApart(CGameObject *o1, CGameObject *o2, const D3DXVECTOR3 &n, float depth)
{
	const float w1 = (o1->flags & GO_FLAG_PHYSICS) ? 1.0f / o1->mass : 0.0f;
	const float w2 = (o2->flags & GO_FLAG_PHYSICS) ? 1.0f / o2->mass : 0.0f;
	if (!(depth > 0.0f) || !(w1 + w2 > 0.0f) || !std::isfinite(depth))
		return;
	Shift(o1, n * (depth * w1 / (w1 + w2)));
	Shift(o2, n * (-depth * w2 / (w1 + w2)));
}

bool GO_SphereMeshTest(CGameObject *o1, CGameObject *o2, D3DXVECTOR3 *cp, D3DXVECTOR3 *cn)
{
	const CSceneMesh *mesh = o2->kind == GO_KIND_SCENE_MESH ? o2->Mesh() : nullptr;
	if (!mesh)
		return false;
	const G_coll_planes_s *planes = mesh->instanceOf ? &mesh->instanceOf->collPlanes : &mesh->collPlanes;
	D3DXMATRIX inv;
	if (!D3DXMatrixInverse(&inv, nullptr, &o2->world))
		return false;
	const D3DXVECTOR3 c1 = o1->bounds.centre;
	const float r1 = o1->bounds.radius;
	const D3DXVECTOR3 top = c1 + D3DXVECTOR3(0, r1, 0);
	D3DXVECTOR3 lc, lt;
	D3DXVec3TransformCoord(&lc, &c1, &inv);
	D3DXVec3TransformCoord(&lt, &top, &inv);
	const D3DXVECTOR3 lrv = lt - lc;
	const float lr = D3DXVec3Length(&lrv);
	const D3DXVECTOR3 ldir = Apply(inv, Norm(o2->bounds.centre - c1));
	G_coll_probe_s probe;
	if (!G_CCollGeom::SphereProbe(&lc, lr, &ldir, planes, &probe))
		return false;
	D3DXVECTOR3 point;
	D3DXVec3TransformCoord(&point, &probe.hit, &o2->world);
	const D3DXVECTOR3 n = Norm(Apply(o2->world, probe.normal));

	GO_physic_state_s &w = *o1->write;
	const D3DXVECTOR3 oldPos = w.pos;
	const D3DXVECTOR3 r = point - w.pos;
	const float vrel = D3DXVec3Dot(&n, &w.vel);
	if (vrel > 0.0f) {
		const D3DXVECTOR3 vn = Norm(w.vel), pn = Norm(point - c1);
		if (D3DXVec3Dot(&vn, &pn) < 0.0f)
			return false;
		w.vel = -w.vel;
	} else {
		const float k = ImpulseDenominator(o1->mass, w.invInertiaWorld, r, n);
		if (std::fabs(k) <= 0.001f)
			return false;
		const float j = -(1.0f + o1->restitution) * vrel / k;
		w.vel += n * (j / o1->mass);
		w.angMom += Cross(r, Norm(o1->read->vel + n) * (0.25f * j));
		w.angVel = Apply(w.invInertiaWorld, w.angMom);
	}
	w.pos = point + Norm(oldPos - point) * r1;
	o1->bounds.centre = w.pos;
	*cp = point;
	*cn = n;
	return true;
}

bool GO_CollideTest(CGameObject *o1, CGameObject *o2, D3DXVECTOR3 *cp, D3DXVECTOR3 *cn)
{
	if (o1 == o2)
		return false;
	const bool s1 = o1->boundKind == 1, s2 = o2->boundKind == 1;
	const D3DXVECTOR3 d = o1->bounds.centre - o2->bounds.centre;
	const float dist = D3DXVec3Length(&d);
	const float rr = o1->bounds.radius + o2->bounds.radius;
	if (s1 && s2) {
		if (!(rr >= dist))
			return false;
		const D3DXVECTOR3 n = Norm(d);
		const D3DXVECTOR3 p1 = o1->bounds.centre + n * o1->bounds.radius;
		const D3DXVECTOR3 p2 = o2->bounds.centre - n * o2->bounds.radius;
		if (!GO_PairImpulse(o1, o2, p1, p2, n))
			return false;
		*cn = n;
		*cp = o1->bounds.centre - n * o1->bounds.radius;
		PushApart(o1, o2, n, rr - dist);
		return true;
	}
	if (s1 != s2 && rr >= dist)
		return s1 ? GO_SphereMeshTest(o1, o2, cp, cn) : GO_SphereMeshTest(o2, o1, cp, cn);
	return false;
}
