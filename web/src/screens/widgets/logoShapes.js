// Outline of the logo mark in a 500 × 500 box: a double tick over a three-letter word mark.
// Shared by the LogoMark component and the script that draws the page and app icons.
export const solidTick = 'M114 194 148 160 240 252 459 33 493 67 240 320Z'
export const splitTick = 'M7 194 40 160 166 286 133 320ZM208 177 352 33 386 67 241 211Z'
export const wordMark =
  'M79 358h26v40l34-40h27l-43 52 43 45h-29l-32-35v35H79Z' +
  'M189 358h27l15.5 67 15.5-67h27l-29 97h-27Z' +
  'M299 358h27v72h58v25h-85Z'

export const tickBox = { x: 7, y: 33, width: 486, height: 287 }
