// The composer's input: emoji at the caret, picking and dropping files, and
// closing the emoji picker on a click elsewhere.

import { markRaw, nextTick } from 'vue'
import { sameId } from './sending.js'

// The text area behind the composer's input component (or the element itself).
export function composerTextarea(composer) {
  if (!composer) return null
  if (typeof composer.setSelectionRange === 'function') return composer
  return composer.textarea ?? composer.$el?.querySelector?.('textarea') ?? null
}

export function installDraft(vm, ctx) {
  function insertEmoji(text) {
    const area = composerTextarea(vm.composer)
    const draft = String(vm.draft ?? '')
    const start = area ? area.selectionStart : draft.length
    const end = area ? area.selectionEnd : draft.length
    vm.draft = draft.slice(0, start) + text + draft.slice(end)
    vm.emojiOpen = false
    const caret = start + text.length
    nextTick(() => {
      const field = composerTextarea(vm.composer)
      field?.focus?.()
      field?.setSelectionRange?.(caret, caret)
    })
  }

  function chooseFiles({ imagesOnly = false, camera = false, asImage = false } = {}) {
    const input = ctx.document.createElement('input')
    input.type = 'file'
    input.multiple = !camera
    if (camera) input.setAttribute('capture', 'environment')
    input.accept = imagesOnly ? 'image/*' : '*/*'
    const openId = vm.selected?.id
    input.addEventListener('change', () => {
      if (camera && !sameId(vm.selected?.id, openId)) return
      for (const file of input.files ?? []) {
        vm.pendingFiles.push({
          file: markRaw(file),
          forceImage: asImage,
          separateMessage: !asImage,
        })
      }
    })
    input.click()
  }

  function removeFile(index) {
    vm.pendingFiles.splice(index, 1)
  }

  function closeEmojiPickerOnOutsideClick(event) {
    if (!vm.emojiOpen) return
    if (event?.target?.closest?.('.emoji-picker, .emoji-toggle')) return
    vm.emojiOpen = false
  }
  ctx.hooks.mount.push(() =>
    ctx.document?.addEventListener?.('click', closeEmojiPickerOnOutsideClick),
  )
  ctx.hooks.unmount.push(() =>
    ctx.document?.removeEventListener?.('click', closeEmojiPickerOnOutsideClick),
  )

  Object.assign(vm, { insertEmoji, chooseFiles, removeFile })
}
