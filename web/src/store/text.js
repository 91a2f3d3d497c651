// Plain text of a message body for previews.
// TODO(markup): the markup module's plainText replaces this once it lands.
export const plainText = (body) => (typeof body === 'string' ? body : '')
