// error: unknown_value.fx(3): error: unknown value 'Sideways' for state 'CullMode'
technique T { pass P {
	CullMode = Sideways; } }
