// Shared declarations of the test effects.
struct LightRec
{
	float3 dir;
	float4 color;
	float power;
};

#define TINT_DEFAULT { 1.0f, 1.0f, 1.0f, 1.0f }
