// Runs inside the page: labelled controls whose text is clipped or runs out
// of the control or the window.
export interface LayoutProblem {
  control: string;
  problem: string;
}

export function findLayoutProblems(): LayoutProblem[] {
  const problems: LayoutProblem[] = [];
  const controls = document.querySelectorAll<HTMLElement>(
    'button, a[href], label, [role="switch"], [role="radio"], [role="tab"], summary, select, h1, h2, h3',
  );
  const viewportWidth = document.documentElement.clientWidth;
  const describe = (el: HTMLElement) =>
    `${el.tagName.toLowerCase()} "${(el.innerText || el.getAttribute('aria-label') || '').trim().slice(0, 60)}"`;
  for (const control of controls) {
    const text = (control.innerText || '').trim();
    if (!text) continue;
    const rect = control.getBoundingClientRect();
    if (rect.width === 0 && rect.height === 0) continue;
    if (rect.right > viewportWidth + 1 || rect.left < -1) {
      problems.push({ control: describe(control), problem: `outside the window (${rect.left}..${rect.right})` });
      continue;
    }
    for (const el of [control, ...control.querySelectorAll<HTMLElement>('*')]) {
      if (!(el.innerText || '').trim()) continue;
      const style = getComputedStyle(el);
      const clipsX = style.overflowX !== 'visible' || style.textOverflow === 'ellipsis';
      const clipsY = style.overflowY !== 'visible';
      if (clipsX && el.scrollWidth > el.clientWidth + 1) {
        problems.push({ control: describe(control), problem: `text clipped: ${el.scrollWidth} > ${el.clientWidth}` });
        break;
      }
      if (clipsY && el.scrollHeight > el.clientHeight + 1) {
        problems.push({ control: describe(control), problem: `text cut: ${el.scrollHeight} > ${el.clientHeight}` });
        break;
      }
      if (el === control && el.scrollWidth > el.clientWidth + 1 && style.display !== 'inline') {
        problems.push({ control: describe(control), problem: `text overflows: ${el.scrollWidth} > ${el.clientWidth}` });
        break;
      }
    }
  }
  // Any text cut with an ellipsis, labelled or not.
  for (const el of document.querySelectorAll<HTMLElement>('body *')) {
    if (getComputedStyle(el).textOverflow !== 'ellipsis' || !(el.innerText || '').trim()) continue;
    if (el.scrollWidth > el.clientWidth + 1) {
      problems.push({ control: describe(el), problem: `text cut with an ellipsis: ${el.scrollWidth} > ${el.clientWidth}` });
    }
  }
  return problems;
}
