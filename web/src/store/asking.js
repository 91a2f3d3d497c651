// Confirmation and prompt boxes of the store: a dismissed box answers null, so
// that operations end quietly; a failure of anything after it is the caller's.

const dismissals = new Set(['cancel', 'close'])

export function asking(box) {
  const answer = async (opened) => {
    try {
      return await opened
    } catch (reason) {
      if (dismissals.has(reason)) return null
      throw reason
    }
  }
  return {
    // Resolves true when confirmed, null when dismissed.
    confirm: async (text, title, confirmButtonText) =>
      (await answer(
        box.confirm(text, title, {
          confirmButtonText,
          cancelButtonText: 'Отмена',
          type: 'warning',
        }),
      )) && true,
    // Resolves with the trimmed input, null when dismissed; `blank` refuses an empty input.
    async prompt(text, title, confirmButtonText, { value = '', blank, inputType = 'text' } = {}) {
      const reply = await answer(
        box.prompt(text, title, {
          confirmButtonText,
          cancelButtonText: 'Отмена',
          inputValue: value,
          inputType,
          inputValidator: blank ? (input) => String(input ?? '').trim() !== '' || blank : undefined,
        }),
      )
      return reply ? String(reply.value ?? '').trim() : null
    },
  }
}
