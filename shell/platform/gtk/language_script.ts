// Tells the window the page's language, so that its native menus speak it too: the `lang` of the
// first element inside the body that carries one (the page marks its root with the language it
// shows), at once and whenever it changes. The window binds the channel's name when it injects
// this script.

declare const languageChannel: string;

interface LanguageChannelWindow {
  webkit?: {
    messageHandlers?: Partial<
      Record<string, { postMessage(message: unknown): unknown }>
    >;
  };
}

(() => {
  let told: string | null = null;
  const tell = (): void => {
    const lang = document.body?.querySelector("[lang]")?.getAttribute("lang");
    if (!lang || lang === told) return;
    const channel = (window as Window & LanguageChannelWindow).webkit
      ?.messageHandlers?.[languageChannel];
    if (!channel) return;
    told = lang;
    channel.postMessage(lang);
  };
  const watch = (): void => {
    tell();
    new MutationObserver(tell).observe(document.body, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ["lang"],
    });
  };
  if (document.body) watch();
  else document.addEventListener("DOMContentLoaded", watch, { once: true });
})();
