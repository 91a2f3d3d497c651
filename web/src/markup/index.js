export { parseMessageMarkup } from './parse.js'
export { splitLinks } from './links.js'
export { plainText, firstPreviewLink, toggleMarker, HIDDEN_TEXT_LABEL } from './text.js'
export { switchKeyboardLayout } from './layout.js'
