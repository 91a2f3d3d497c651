// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import ElementPlus from 'element-plus'
import { viewStore } from '../testStore.js'
import MessengerLayout from './MessengerLayout.vue'

let wrapper
afterEach(() => wrapper?.unmount())

const chat = { id: 11, kind: 'direct', name: 'Анна', contact_id: 2 }
const popped = () =>
  new Promise((resolve) => window.addEventListener('popstate', resolve, { once: true }))
const settle = async () => {
  await wrapper.vm.$nextTick()
  await new Promise((resolve) => setTimeout(resolve, 0))
}

async function handheld(members = {}) {
  window.history.replaceState(null, '', '/')
  const vm = viewStore({ mobile: true, spy: ['closeConversation', 'selectSection'], ...members })
  vm.closeConversation.mockImplementation(() => (vm.selected = null))
  wrapper = mount(MessengerLayout, { props: { vm }, global: { plugins: [ElementPlus] } })
  await settle()
  return vm
}

describe('handheld back stack', () => {
  it('gives an open chat one entry and the back gesture closes it', async () => {
    const vm = await handheld()
    const start = window.history.length
    vm.selected = chat
    await settle()
    expect(window.history.state).toEqual({ quilLayer: 'conversation', below: [] })
    expect(window.history.length).toBe(start + 1)
    const back = popped()
    window.history.back()
    await back
    await settle()
    expect(vm.closeConversation).toHaveBeenCalledTimes(1)
    expect(wrapper.find('.conversation-sidebar').isVisible()).toBe(true)
  })

  it('keeps the details page open when it takes the place of the pins page', async () => {
    const vm = await handheld({ selected: chat })
    await settle()
    vm.pinsOpen = true
    await settle()
    expect(window.history.state).toEqual({ quilLayer: 'pinsOpen', below: ['conversation'] })
    const entries = window.history.length
    vm.pinsOpen = false
    vm.detailsOpen = true
    await settle()
    await settle()
    expect(vm.detailsOpen).toBe(true)
    expect(window.history.state).toEqual({
      quilLayer: 'detailsOpen',
      below: ['conversation'],
    })
    expect(window.history.length).toBe(entries)
    // Back closes the details page only; the chat stays.
    const back = popped()
    window.history.back()
    await back
    await settle()
    expect(vm.detailsOpen).toBe(false)
    expect(vm.selected?.id).toBe(chat.id)
    expect(window.history.state).toEqual({ quilLayer: 'conversation', below: [] })
  })

  it('closes an overlay by its own control and drops its entry', async () => {
    const vm = await handheld({ selected: chat })
    await settle()
    vm.pinsOpen = true
    await settle()
    const back = popped()
    vm.pinsOpen = false
    await back
    await settle()
    expect(window.history.state).toEqual({ quilLayer: 'conversation', below: [] })
    expect(vm.selected?.id).toBe(chat.id)
  })

  // The store clears the request, reloads, then moves to the contacts and opens the chat,
  // each after a reply: the layout's own steps back are still on their way meanwhile.
  it.each([
    ['accepted', { quilLayer: 'conversation', below: [] }],
    ['blocked', null],
  ])('leaves one entry per open layer when a request is %s', async (decision, state) => {
    const request = { id: 'r1', sender_id: 7, name: 'Вера' }
    const vm = await handheld({ section: 'requests', contactRequests: [request] })
    vm.selectedRequest = request
    await settle()
    expect(window.history.state).toEqual({ quilLayer: 'conversation', below: ['requests'] })
    vm.selectedRequest = null
    await settle()
    vm.contactRequests = []
    vm.section = 'contacts'
    await settle()
    if (decision === 'accepted') vm.selected = { ...chat, contact_id: 7, name: 'Вера' }
    for (let i = 0; i < 4; i += 1) await settle()
    expect(window.history.state).toEqual(state)
    if (!state) return
    const back = popped()
    window.history.back()
    await back
    await settle()
    expect(vm.closeConversation).toHaveBeenCalledTimes(1)
    expect(window.history.state).toBeNull()
  })

  it('closes the "Ещё" page when the screen turns desktop-sized', async () => {
    const vm = await handheld()
    await wrapper.get('.tabs .tab-more').trigger('click')
    expect(wrapper.find('.more-page').exists()).toBe(true)
    vm.mobile = false
    await settle()
    vm.mobile = true
    await settle()
    expect(wrapper.find('.more-page').exists()).toBe(false)
  })
})
