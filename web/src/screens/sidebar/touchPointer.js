// A touch pointer event at a point of the page, for the menu's press tests.
export const touchPointer = (type, x, y, extra = {}) =>
  new PointerEvent(type, {
    bubbles: true,
    clientX: x,
    clientY: y,
    pointerType: 'touch',
    button: 0,
    ...extra,
  })
