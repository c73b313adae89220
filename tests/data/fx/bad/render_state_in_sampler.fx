// error: render_state_in_sampler.fx(3): error: unknown sampler state 'CullMode'
texture t;
sampler2D s { Texture = <t>; CullMode = None; };
