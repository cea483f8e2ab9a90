// Replays a view's display list (flat numbers: kind, then that kind's arguments) as SVG. The
// kinds' names and argument counts come from the device's schema (`operations`, by kind).
const rgba = (r, g, b, a) =>
  `rgba(${Math.round(r * 255)},${Math.round(g * 255)},${Math.round(b * 255)},${a})`;

export function displayListToSvg(ops, width, height, operations) {
  let state = { width: 1, stroke: 'rgba(0,0,0,1)', fill: 'rgba(0,0,0,1)', aa: true };
  const stack = [];
  let path = '';
  const parts = [];
  const edges = () => (state.aa ? '' : ' shape-rendering="crispEdges"');
  for (let i = 0; i < ops.length;) {
    const operation = operations[ops[i++]];
    if (!operation) break;
    const a = ops.slice(i, i + operation.arguments);
    i += operation.arguments;
    switch (operation.name) {
      case 'SaveState': stack.push({ ...state }); break;
      case 'RestoreState': if (stack.length) state = stack.pop(); break;
      case 'SetLineWidth': state.width = a[0]; break;
      case 'SetStrokeColor': state.stroke = rgba(...a); break;
      case 'SetFillColor': state.fill = rgba(...a); break;
      case 'SetAntialiasing': state.aa = a[0] !== 0; break;
      case 'BeginPath': path = ''; break;
      case 'MoveTo': path += `M${a[0]} ${a[1]}`; break;
      case 'AddLineTo': path += `L${a[0]} ${a[1]}`; break;
      case 'StrokePath':
        if (path) {
          parts.push(`<path d="${path}" fill="none" stroke="${state.stroke}" stroke-width="${state.width}"${edges()}/>`);
        }
        path = '';
        break;
      case 'FillRect':
        parts.push(`<rect x="${a[0]}" y="${a[1]}" width="${a[2]}" height="${a[3]}" fill="${state.fill}"${edges()}/>`);
        break;
      default: break; // an operation this page cannot draw yet: skipped, the rest still drawn
    }
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" class="drawing" width="${width}" height="${height}" ` +
    `viewBox="0 0 ${width} ${height}">${parts.join('')}</svg>`;
}

export const cssColor = (c) => (c ? rgba(c[0], c[1], c[2], c[3]) : '');
