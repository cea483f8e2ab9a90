// Replays a view's display list (flat numbers: kind, then that kind's arguments) as SVG.
// Kinds, in the platform's order: save, restore, line width, stroke colour, fill colour,
// antialiasing, begin path, move to, line to, stroke path, fill rect.
const ARGS = [0, 0, 1, 4, 4, 1, 0, 2, 2, 0, 4];

const rgba = (r, g, b, a) =>
  `rgba(${Math.round(r * 255)},${Math.round(g * 255)},${Math.round(b * 255)},${a})`;

export function displayListToSvg(ops, width, height) {
  let state = { width: 1, stroke: 'rgba(0,0,0,1)', fill: 'rgba(0,0,0,1)', aa: true };
  const stack = [];
  let path = '';
  const parts = [];
  for (let i = 0; i < ops.length;) {
    const kind = ops[i++];
    const a = ops.slice(i, i + ARGS[kind]);
    i += ARGS[kind];
    switch (kind) {
      case 0: stack.push({ ...state }); break;
      case 1: if (stack.length) state = stack.pop(); break;
      case 2: state.width = a[0]; break;
      case 3: state.stroke = rgba(...a); break;
      case 4: state.fill = rgba(...a); break;
      case 5: state.aa = a[0] !== 0; break;
      case 6: path = ''; break;
      case 7: path += `M${a[0]} ${a[1]}`; break;
      case 8: path += `L${a[0]} ${a[1]}`; break;
      case 9:
        if (path) {
          parts.push(`<path d="${path}" fill="none" stroke="${state.stroke}" stroke-width="${state.width}"` +
            (state.aa ? '' : ' shape-rendering="crispEdges"') + '/>');
        }
        path = '';
        break;
      case 10:
        parts.push(`<rect x="${a[0]}" y="${a[1]}" width="${a[2]}" height="${a[3]}" fill="${state.fill}"` +
          (state.aa ? '' : ' shape-rendering="crispEdges"') + '/>');
        break;
      default: return parts.join('');
    }
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" class="drawing" width="${width}" height="${height}" ` +
    `viewBox="0 0 ${width} ${height}">${parts.join('')}</svg>`;
}

export const cssColor = (c) => (c ? rgba(c[0], c[1], c[2], c[3]) : '');
