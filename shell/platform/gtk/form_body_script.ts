// WebKitGTK 2.50 crashes in webkit_uri_scheme_request_get_http_body when a request body holds a
// File, which is what a FormData with a photo becomes. The desktop window injects this script so
// that a FormData bound for the render API leaves the page as plain bytes with its multipart
// boundary instead; the page's own code does not change. Remove this script and its injection
// once the WebKitGTK the studio ships with reads File bodies of custom-scheme requests safely.
(() => {
  const nativeFetch = window.fetch.bind(window);

  const isApiUrl = (url: string): boolean => {
    const target = new URL(url, document.baseURI);
    const onAppOrigin = target.protocol === location.protocol && target.host === location.host;
    return onAppOrigin && (target.pathname === '/api' || target.pathname.startsWith('/api/'));
  };

  const requestUrl = (input: RequestInfo | URL): string =>
    input instanceof Request ? input.url : String(input);

  window.fetch = async (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    if (init?.body instanceof FormData && isApiUrl(requestUrl(input))) {
      // The browser's own encoder gives the exact multipart bytes and their boundary.
      const encoded = new Response(init.body);
      const headers = new Headers(init.headers);
      headers.set('Content-Type', encoded.headers.get('Content-Type') ?? 'multipart/form-data');
      const body = await encoded.arrayBuffer();
      return nativeFetch(input, { ...init, headers, body });
    }
    return nativeFetch(input, init);
  };
})();
