// The hash amplifies the last bit of its input products, so it is precise: a compiler may otherwise fold
// a constant factor of the caller's argument into 123.34 or 456.21 and draw different pieces per driver.
float h21(vec2 a)
{
    precise vec2 p = fract(a * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    precise float r = fract(p.x * p.y);
    return r;
}
