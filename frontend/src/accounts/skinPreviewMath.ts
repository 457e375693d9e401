// Camera steps of the skin preview, on the offset from the orbit's target to the camera.
export type Vector = [number, number, number];

/** Turns the offset about the vertical axis by π/8 (direction -1 turns left). */
export function orbitStep([x, y, z]: Vector, direction: 1 | -1): Vector {
  const a = (direction * Math.PI) / 8;
  return [Math.cos(a) * x + Math.sin(a) * z, y, -Math.sin(a) * x + Math.cos(a) * z];
}

/** Scales the offset's length, kept between 10 and 160. */
export function zoomStep(offset: Vector, factor: number): Vector {
  const length = Math.hypot(...offset);
  if (length === 0) return offset;
  const next = Math.min(160, Math.max(10, length * factor));
  return offset.map((c) => (c * next) / length) as Vector;
}
